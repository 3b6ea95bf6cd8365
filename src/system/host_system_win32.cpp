// Paths are UTF-8 and go to the wide API, so that any name Windows holds can be reached.
#include "system/host_system.h"

#include <windows.h>
#include <bcrypt.h>
#include <io.h>

#include <cstdio>

#include "platform/utf16_text.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

using platform::Utf16FromUtf8;

// Two paths name the same file when all three values agree.
struct FileIdentity {
    DWORD volume;
    DWORD indexHigh;
    DWORD indexLow;
};

// Opens the file for no access at all, so that even a file another program holds
// open can be identified; folders need the backup-semantics flag.
bool QueryIdentity(const std::string& path, FileIdentity& identity) {
    const HANDLE file = CreateFileW(Utf16FromUtf8(path).c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    BY_HANDLE_FILE_INFORMATION info{};
    const bool known = GetFileInformationByHandle(file, &info) != 0;
    CloseHandle(file);
    // Filled with zeros when the query failed, so the identity may be used only after a true
    // result.
    identity = {info.dwVolumeSerialNumber, info.nFileIndexHigh, info.nFileIndexLow};
    return known;
}

}  // namespace

FileStatus QueryFile(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(Utf16FromUtf8(path).c_str(), GetFileExInfoStandard, &data)) return {};
    const bool regular = (data.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_DEVICE)) == 0;
    const bool folder = (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    // The size comes in two 32-bit halves: high 1 and low 5 make 4294967301. Without the cast the
    // shift would be done in 32 bits.
    const std::uint64_t size = (static_cast<std::uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return {true, regular, folder, size};
}

bool IsSameFile(const std::string& first, const std::string& second) {
    FileIdentity a{}, b{};
    return QueryIdentity(first, a) && QueryIdentity(second, b) && a.volume == b.volume &&
           a.indexHigh == b.indexHigh && a.indexLow == b.indexLow;
}

void MoveIntoPlace(const std::string& from, const std::string& to) {
    // Write-through returns only once the move has reached the disk. Copying is not allowed, so a
    // move of a file to another volume fails.
    if (!MoveFileExW(Utf16FromUtf8(from).c_str(), Utf16FromUtf8(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        throw EHzlError("cannot rename " + from + " to " + to + ": " + LastSystemErrorText());
}

void CreateFolder(const std::string& path) {
    if (!CreateDirectoryW(Utf16FromUtf8(path).c_str(), nullptr)) throw EHzlError("cannot create folder " + path + ": " + LastSystemErrorText());
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
    // A folder of "C:" gets no backslash, because the colon counts as a separator: "C:" and "a"
    // give "C:a", which lies in the drive's current folder and not in its root.
    return folder.empty() || IsPathSeparator(folder.back()) ? folder + name : folder + "\\" + name;
}

bool IsPathSeparator(char c) { return c == '\\' || c == '/' || c == ':'; }

void FillRandom(unsigned char* bytes, std::size_t count) {
    // The system-preferred flag requires a null algorithm handle. The result is a status code and
    // not the last error, so the message adds no system text.
    if (BCryptGenRandom(nullptr, bytes, static_cast<ULONG>(count), BCRYPT_USE_SYSTEM_PREFERRED_RNG) != 0)
        throw EHzlError("no random numbers from the system");
}

// Without its trailing line break and full stop.
std::string LastSystemErrorText() {
    wchar_t text[256] = {};
    // No insert arguments are passed, so placeholders such as %1 must be left alone. On failure
    // the length is 0 and the text stays empty, which ends as "unknown system error".
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                        GetLastError(), 0, text, sizeof text / sizeof text[0], nullptr);
    std::string result = platform::Utf8FromUtf16(text, length);
    while (!result.empty() && (result.back() == '\n' || result.back() == '\r' || result.back() == '.'))
        result.pop_back();
    return result.empty() ? "unknown system error" : result;
}

bool LastFailureWasExistingPath() {
    const DWORD error = GetLastError();
    // CreateFileW with CREATE_NEW reports the first code, CreateDirectoryW the second.
    return error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS;
}

bool StderrIsTerminal() { return _isatty(_fileno(stderr)) != 0; }

bool ProgramOnPath(const std::string& name) {
    char found[MAX_PATH];
    // For a path longer than the buffer SearchPathA returns the size it needs, which is not 0
    // either, so such a program still counts as found.
    return SearchPathA(nullptr, name.c_str(), ".exe", MAX_PATH, found, nullptr) != 0;
}

}  // namespace hzl
