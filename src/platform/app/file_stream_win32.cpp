#include "platform/app/file_stream.h"

#include <windows.h>

#include "platform/app/ansi_lead_byte_win32.h"
#include "platform/app/path_characters.h"

namespace platform {

namespace {

[[noreturn]] void RaiseCannotCreate(const std::string& path, const char* reason = nullptr) {
    std::string message = "Cannot create file \"" + path + "\"";
    if (reason != nullptr) message.append(": ").append(reason);
    throw EFCreateError(message);
}

// The longest final path compared; a longer one is taken for another place.
constexpr DWORD kFinalPathCapacity = MAX_PATH * 4;

// The path the system resolves an open handle to, in one form for every handle;
// its length, 0 when it cannot be had.
DWORD FinalPath(HANDLE handle, wchar_t (&path)[kFinalPathCapacity]) {
    const DWORD length =
        GetFinalPathNameByHandleW(handle, path, kFinalPathCapacity, FILE_NAME_NORMALIZED | VOLUME_NAME_NT);
    return length < kFinalPathCapacity ? length : 0;
}

// Whether the open file `file` is the entry `path` itself, in the folder the path
// names, and not a file elsewhere that a link at the name leads to. Some systems
// (Wine) follow a link even when asked to open the link itself; the file's final
// path then lies outside the folder. Where a file system cannot name final paths,
// the link's own attributes, which Windows shows, are what is left to judge by.
bool IsEntryItself(HANDLE file, const std::string& path) {
    const std::size_t separator = LastSeparator(path, IsAnsiLeadByte);
    if (separator == std::string::npos) return true;  // a bare name: there is no folder to compare
    const HANDLE folder = CreateFileA(path.substr(0, separator).c_str(), FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (folder == INVALID_HANDLE_VALUE) return false;
    wchar_t folderPath[kFinalPathCapacity];
    const DWORD folderLength = FinalPath(folder, folderPath);
    CloseHandle(folder);
    wchar_t filePath[kFinalPathCapacity];
    const DWORD fileLength = FinalPath(file, filePath);
    if (folderLength == 0 || fileLength == 0) return true;
    // The file's folder part ends where its last backslash is.
    DWORD fileFolderLength = fileLength;
    while (fileFolderLength > 0 && filePath[fileFolderLength - 1] != L'\\') --fileFolderLength;
    return fileFolderLength == folderLength + 1 &&
           CompareStringOrdinal(filePath, static_cast<int>(folderLength), folderPath, static_cast<int>(folderLength),
                                TRUE) == CSTR_EQUAL;
}

// Deletes the file that stands at `path`, so that a new one can be created there.
// True when the name is free; false when the file there cannot be deleted, which
// then stays as it was. Raises EFCreateError for a link or a folder at the name.
bool RemoveOldFile(const std::string& path) {
    // Shared with nobody: a file another program has open, in whatever way, is not replaced.
    const HANDLE old = CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (old == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    BY_HANDLE_FILE_INFORMATION information{};
    const bool described = GetFileInformationByHandle(old, &information) != 0;
    const DWORD attributes = information.dwFileAttributes;
    if (!described || (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        !IsEntryItself(old, path)) {
        CloseHandle(old);
        RaiseCannotCreate(path, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && described
                                    ? "a folder stands at its name"
                                    : "a link (symbolic link or junction) to another place stands at its name");
    }
    FILE_DISPOSITION_INFO disposition{TRUE};
    const bool deleted = SetFileInformationByHandle(old, FileDispositionInfo, &disposition, sizeof disposition) != 0;
    CloseHandle(old);
    return deleted;
}

// A new file at a free name, shared with nobody; INVALID_HANDLE_VALUE when the name
// is taken after all (a link that leads nowhere stays hidden from the open above).
HANDLE CreateNewFile(const std::string& path) {
    return CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                       nullptr);
}

}  // namespace

FileStream::FileStream(const std::string& path) : path_(path), handle_(INVALID_HANDLE_VALUE) {
    if (!RemoveOldFile(path) || (handle_ = CreateNewFile(path)) == INVALID_HANDLE_VALUE) RaiseCannotCreate(path);
}

FileStream::~FileStream() { CloseHandle(handle_); }

void FileStream::WriteBuffer(const void* bytes, std::uint32_t size) {
    DWORD written = 0;
    if (!WriteFile(handle_, bytes, size, &written, nullptr) || written != size) {
        throw EWriteError("Stream write error: " + std::to_string(written) + " of " + std::to_string(size) +
                          " bytes written to \"" + path_ + "\"");
    }
}

bool PutNewEmptyFile(const std::string& path) {
    if (!RemoveOldFile(path)) return false;
    const HANDLE file = CreateNewFile(path);
    if (file == INVALID_HANDLE_VALUE) RaiseCannotCreate(path);
    CloseHandle(file);
    return true;
}

}  // namespace platform
