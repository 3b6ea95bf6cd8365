// Paths are UTF-8 and go to the wide API, so that any name Windows holds can be reached.
#include "system/build_system.h"

#include <windows.h>

#include "system/child_schedule.h"
#include "platform/utf16_text.h"
#include "system/host_system.h"
#include "system/hzl_error.h"
#include "system/stop_request.h"

namespace hzl {
namespace {

// How often a wait for children looks for a stop request, and how long stopped
// children may take to clean up before they are ended.
constexpr DWORD ChildPollMilliseconds = 20;
constexpr ULONGLONG StopGraceMilliseconds = 5000;

using platform::Utf16FromUtf8;
using platform::Utf8FromUtf16;

bool IsFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesW(Utf16FromUtf8(path).c_str());
    // INVALID_FILE_ATTRIBUTES has every bit set, the folder bit too, so without the first test a
    // missing path would pass as a folder.
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

HANDLE HandleOf(std::intptr_t value) { return reinterpret_cast<HANDLE>(value); }

// Joins the volume serial number and the two halves of the file index, as in "7:1:23"; the colons
// keep 1 and 23 apart from 12 and 3. Empty when the system does not tell, so two empty answers do
// not prove the same file.
std::string IdentityOf(HANDLE file) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)) return {};
    return std::to_string(info.dwVolumeSerialNumber) + ":" + std::to_string(info.nFileIndexHigh) + ":" +
           std::to_string(info.nFileIndexLow);
}

// Quotes one argument as the C run-time's command-line parser takes it apart.
std::string QuotedArgument(const std::string& argument) {
    std::string quoted = "\"";
    std::size_t backslashes = 0;
    for (const char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes are escapes only in front of a quote. There each is doubled and one more
        // escapes the quote, so one backslash and a quote become three and a quote; before other
        // characters they stay as they are.
        quoted.append(c == '"' ? 2 * backslashes + 1 : backslashes, '\\');
        backslashes = 0;
        quoted += c;
    }
    quoted.append(2 * backslashes, '\\');
    return quoted + "\"";
}

}  // namespace

InputFile InputFile::Open(const std::string& path) {
    // Sharing for reading only keeps others from opening the file for writing or deletion
    // meanwhile, so the size taken below still holds while it is read.
    const HANDLE file = CreateFileW(Utf16FromUtf8(path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        if (error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND) throw EHzlError("no such file");
        // CreateFileW refuses a folder with the same code as missing rights, so the attributes
        // have to tell the two apart.
        if (error == ERROR_ACCESS_DENIED && IsFolder(path)) throw EHzlError("a folder, not a file");
        throw EHzlError("cannot open for reading: " + LastSystemErrorText());
    }
    LARGE_INTEGER size{};
    if (GetFileType(file) != FILE_TYPE_DISK || !GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        throw EHzlError("not a plain file");
    }
    return InputFile(reinterpret_cast<std::intptr_t>(file), static_cast<std::uint64_t>(size.QuadPart), IdentityOf(file));
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(other.handle_), size_(other.size_), identity_(std::move(other.identity_)) {
    // INVALID_HANDLE_VALUE is -1, so -1 marks an object that owns nothing; without this both
    // destructors would close the same handle.
    other.handle_ = -1;
}

InputFile::~InputFile() {
    if (handle_ != -1) CloseHandle(HandleOf(handle_));
}

std::size_t InputFile::Read(void* buffer, std::size_t count) {
    std::size_t done = 0;
    while (done < count) {
        // ReadFile takes its length as a DWORD, so a large request goes in parts of at most 1 GiB:
        // 2.5 GiB becomes 1, 1 and 0.5.
        const std::size_t part = count - done < (1u << 30) ? count - done : (1u << 30);
        DWORD got = 0;
        if (!ReadFile(HandleOf(handle_), static_cast<char*>(buffer) + done, static_cast<DWORD>(part), &got, nullptr))
            throw EHzlError("read error: " + LastSystemErrorText());
        if (got == 0) break;
        done += got;
    }
    return done;
}

std::string FileIdentity(const std::string& path) {
    // Asks for no access and grants all sharing, so a file that others hold open can be looked up
    // too; the backup flag lets folders open. The answer has the same form as the identity that
    // Open stores.
    const HANDLE file = CreateFileW(Utf16FromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return {};
    const std::string identity = IdentityOf(file);
    CloseHandle(file);
    return identity;
}

void PatchFile(const std::string& path, std::uint64_t offset, const void* bytes, std::size_t count) {
    // Share mode 0 fails while the file is open elsewhere, in this process too. With
    // FILE_FLAG_OPEN_REPARSE_POINT a link is opened itself, not its target, so the test below can
    // see it and refuse.
    const HANDLE file = CreateFileW(Utf16FromUtf8(path).c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) throw EHzlError("cannot write " + path + ": " + LastSystemErrorText());
    BY_HANDLE_FILE_INFORMATION info{};
    LARGE_INTEGER position{};
    position.QuadPart = static_cast<LONGLONG>(offset);
    DWORD written = 0;
    const bool plain = GetFileInformationByHandle(file, &info) &&
                       (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == 0;
    const bool done = plain && SetFilePointerEx(file, position, nullptr, FILE_BEGIN) &&
                      WriteFile(file, bytes, static_cast<DWORD>(count), &written, nullptr) && written == count &&
                      FlushFileBuffers(file);
    // Taken before CloseHandle, which may change the last error.
    const std::string reason = plain ? LastSystemErrorText() : "not a plain file";
    CloseHandle(file);
    if (!done) throw EHzlError("cannot write " + path + ": " + reason);
}

// The folder inherits the rights of its parent: the user's temporary folder,
// which only the user (and administrators) may use.
std::string CreatePrivateFolder(const std::string& parent, const std::string& prefix) {
    std::string base = parent;
    if (base.empty()) {
        wchar_t temporary[MAX_PATH + 1] = {};
        const DWORD length = GetTempPathW(MAX_PATH + 1, temporary);
        if (length == 0 || length > MAX_PATH) throw EHzlError("cannot find the temporary folder: " + LastSystemErrorText());
        base = Utf8FromUtf16(temporary, length);
        if (!base.empty() && base.back() == '\\') base.pop_back();
    }
    const std::string stem = base + "\\" + prefix + std::to_string(GetCurrentProcessId()) + "-";
    for (unsigned attempt = 0; attempt < 1000; ++attempt) {
        // An existing folder is not taken over. Adding the attempt changes the name even while the
        // tick count stands still: 5000, 5001, 5002.
        const std::string path = stem + std::to_string(GetTickCount() + attempt);
        if (CreateDirectoryW(Utf16FromUtf8(path).c_str(), nullptr)) return path;
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw EHzlError("cannot create a work folder in " + base + ": " + LastSystemErrorText());
}

void UsePrivateFolder(const std::string& path) {
    if (!CreateDirectoryW(Utf16FromUtf8(path).c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS)
        throw EHzlError("cannot create folder " + path + ": " + LastSystemErrorText());
    const DWORD attributes = GetFileAttributesW(Utf16FromUtf8(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0)
        throw EHzlError(path + " is not a folder");
    // GetFileAttributesW describes a link itself, not its target, and a junction carries the
    // folder bit as well, so it gets past the check above.
    if ((attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) throw EHzlError(path + " is a link or junction, not a folder");
}

// A child's inherited handle on its log can outlive the moment its exit is
// seen (Wine closes it a little later), and a scanner may hold a new file open:
// a path that is only in use is tried again for up to a second.
bool RemovePath(const std::string& path) {
    // A child's log may still be held for a moment after the child has ended.
    constexpr int Retries = 50;
    constexpr DWORD PauseMilliseconds = 20;
    const std::wstring wide = Utf16FromUtf8(path);
    for (int retry = 0;; ++retry) {
        if (DeleteFileW(wide.c_str()) != 0) return true;
        // Either call may be the one that fits what lies at the path, and each sets its own error,
        // so this one is read before RemoveDirectoryW can replace it. Only a sharing violation is
        // worth another try.
        const bool fileInUse = GetLastError() == ERROR_SHARING_VIOLATION;
        if (RemoveDirectoryW(wide.c_str()) != 0) return true;
        const bool folderInUse = GetLastError() == ERROR_SHARING_VIOLATION;
        if ((!fileInUse && !folderInUse) || retry == Retries) return false;
        Sleep(PauseMilliseconds);
    }
}

std::string OwnExecutablePath() {
    std::wstring path(32768, L'\0');  // the longest path the wide API takes
    const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    // When the buffer is too small GetModuleFileNameW cuts the path and returns the full buffer
    // size, so an equal length is a failure too.
    if (length == 0 || length >= path.size()) throw EHzlError("cannot find this program's own file: " + LastSystemErrorText());
    return Utf8FromUtf16(path.data(), length);
}

std::string AbsolutePath(const std::string& path) {
    const std::wstring wide = Utf16FromUtf8(path);
    std::wstring full(32768, L'\0');  // the longest path the wide API takes
    const DWORD length = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (length == 0 || length >= full.size()) throw EHzlError("cannot make " + path + " absolute: " + LastSystemErrorText());
    return Utf8FromUtf16(full.data(), length);
}

bool IsAbsolutePath(const std::string& path) {
    // C:x and \x do not count as absolute: the first depends on the drive's current folder, the
    // second on the current drive.
    const bool drive = path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
    return drive || (path.size() >= 2 && (path[0] == '\\' || path[0] == '/') && (path[1] == '\\' || path[1] == '/'));
}

std::string FolderOf(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) return ".";
    return separator == 0 || path[separator - 1] == ':' ? path.substr(0, separator + 1) : path.substr(0, separator);
}

// With no separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
// name. A path that ends in a separator gives an empty name.
std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of("\\/:") + 1); }

unsigned ProcessorCount() {
    SYSTEM_INFO info{};
    GetSystemInfo(&info);
    return info.dwNumberOfProcessors > 0 ? info.dwNumberOfProcessors : 1;
}

// Exit codes stand at the index of their child, whatever the order in which the children end.
// `parallel` must be at least 1: at 0 the schedule would wait for a child while none is running.
std::vector<int> RunChildProcesses(const std::vector<ChildProcess>& children, unsigned parallel,
                                   const ChildEnded& onEnded, const std::function<void()>& meanwhile) {
    if (parallel > MAXIMUM_WAIT_OBJECTS) parallel = MAXIMUM_WAIT_OBJECTS;
    std::vector<int> codes(children.size(), -1);
    // running[i] is the process of child runningIndex[i], so both lists must grow and shrink
    // together. The handles are owned here until reapOne closes them.
    std::vector<HANDLE> running;
    std::vector<std::size_t> runningIndex;
    // Reaps one child that has ended within `milliseconds`; false when none has.
    const auto reapOne = [&](DWORD milliseconds) {
        const DWORD which =
            WaitForMultipleObjects(static_cast<DWORD>(running.size()), running.data(), FALSE, milliseconds);
        if (which == WAIT_TIMEOUT) return false;
        const std::size_t slot = which - WAIT_OBJECT_0 < running.size() ? which - WAIT_OBJECT_0 : 0;
        DWORD code = 0;
        // A wait result that names no slot falls back to slot 0, whose child may still be running;
        // its exit code would then read as STILL_ACTIVE. For a child already seen to end this
        // returns at once.
        WaitForSingleObject(running[slot], INFINITE);
        codes[runningIndex[slot]] = GetExitCodeProcess(running[slot], &code) ? static_cast<int>(code) : -1;
        CloseHandle(running[slot]);
        const std::size_t ended = runningIndex[slot];
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(slot));
        runningIndex.erase(runningIndex.begin() + static_cast<std::ptrdiff_t>(slot));
        // Comes after the handle is closed and both lists are shortened, so an exception from the
        // callback leaves them in step.
        if (onEnded) onEnded(ended);
        return true;
    };
    // The children share the console and had the same Ctrl-C, which hzl pack
    // answers by removing its partial output; those still there after the
    // grace time are ended.
    const auto stopAll = [&] {
        std::string tasks;
        // The names are collected first, because reaping empties runningIndex.
        for (const std::size_t index : runningIndex) tasks += (tasks.empty() ? "" : ", ") + children[index].task;
        const ULONGLONG giveUp = GetTickCount64() + StopGraceMilliseconds;
        while (!running.empty() && GetTickCount64() < giveUp) reapOne(ChildPollMilliseconds);
        for (const HANDLE child : running) TerminateProcess(child, 1);
        while (!running.empty()) reapOne(INFINITE);
        CheckStopRequest("waiting for " + tasks);
    };
    const auto waitForOne = [&] {
        // Waiting in short steps lets a stop request be seen while children run; with INFINITE it
        // would go unanswered until one of them ended.
        while (!reapOne(ChildPollMilliseconds))
            if (WaitForStopRequest(0)) stopAll();
    };
    const auto start = [&](std::size_t index) {
        const ChildProcess& child = children[index];
        std::string commandLine;
        for (const std::string& argument : child.arguments) commandLine += (commandLine.empty() ? "" : " ") + QuotedArgument(argument);
        // CreateProcessW may change the command line in place, so it needs a writable buffer.
        std::wstring wideCommandLine = Utf16FromUtf8(commandLine);
        SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
        const HANDLE log = CreateFileW(Utf16FromUtf8(child.errorLog).c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherited, CREATE_NEW,
                                       FILE_ATTRIBUTE_NORMAL, nullptr);
        const HANDLE none = CreateFileW(L"NUL", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                        &inherited, OPEN_EXISTING, 0, nullptr);
        STARTUPINFOW startup{};
        startup.cb = sizeof startup;
        startup.dwFlags = STARTF_USESTDHANDLES;
        startup.hStdInput = none;
        startup.hStdOutput = none;
        startup.hStdError = log;
        PROCESS_INFORMATION process{};
        const bool started = log != INVALID_HANDLE_VALUE && none != INVALID_HANDLE_VALUE &&
                             CreateProcessW(Utf16FromUtf8(child.arguments[0]).c_str(), wideCommandLine.data(), nullptr, nullptr, TRUE,
                                            CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
        const std::string failure = started ? "" : "cannot start " + child.arguments[0] + ": " + LastSystemErrorText();
        // The child holds its own inherited copies. Ours must be closed before the next start, or
        // that child would inherit them as well and keep this log open for as long as it runs.
        if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
        if (none != INVALID_HANDLE_VALUE) CloseHandle(none);
        if (!started) return failure;
        CloseHandle(process.hThread);
        running.push_back(process.hProcess);
        runningIndex.push_back(index);
        return std::string();
    };
    const std::string startFailure =
        ScheduleChildren(children.size(), parallel, meanwhile, start, [&] { return running.size(); }, waitForOne, stopAll);
    if (!startFailure.empty()) throw EHzlError(startFailure);
    return codes;
}

}  // namespace hzl
