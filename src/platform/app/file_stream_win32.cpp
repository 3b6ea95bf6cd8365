#include "platform/app/file_stream.h"

#include <windows.h>

#include "platform/app/folder_descriptor_win32.h"
#include "platform/app/held_folder_win32.h"

namespace platform {

namespace {

[[noreturn]] void RaiseCannotCreate(const std::string& path, const char* reason = nullptr) {
    std::string message = "Cannot create file \"" + path + "\"";
    if (reason != nullptr) message.append(": ").append(reason);
    throw EFCreateError(message);
}

// Deletes the file that stands at `path`, so that a new one can be created there.
// True when the name is free; false when the file there cannot be deleted, which
// then stays as it was. Raises EFCreateError for a link or a folder at the name.
bool RemoveOldFile(const std::string& path) {
    // Shared with nobody: a file another program has open, in whatever way, is not replaced.
    const HANDLE old = CreateFileA(path.c_str(), DELETE | FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                   FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (old == INVALID_HANDLE_VALUE) return GetLastError() == ERROR_FILE_NOT_FOUND;
    DWORD attributes = 0;
    const bool described = ReadAttributes(old, attributes);
    // Some systems (Wine) follow a link even when asked to open the link itself;
    // the file then lies outside the held folder.
    if (!described || (attributes & (FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DIRECTORY)) != 0 ||
        !LiesInHeldFolder(old)) {
        CloseHandle(old);
        RaiseCannotCreate(path, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 && described
                                    ? "a folder stands at its name"
                                    : "a link (symbolic link or junction) to another place stands at its name");
    }
    const bool deleted = DeleteWhenClosed(old);
    CloseHandle(old);
    return deleted;
}

// A new file at a free name, shared with nobody, checked on its handle to lie in
// the held folder; INVALID_HANDLE_VALUE when the name is taken after all (a link
// that leads nowhere stays hidden from the open above). A file that lands
// elsewhere all the same (a link on the way) is deleted again and refused.
HANDLE CreateNewFile(const std::string& path) {
    const HANDLE file = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_NEW,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE || LiesInHeldFolder(file)) return file;
    DeleteWhenClosed(file);
    CloseHandle(file);
    RaiseCannotCreate(path, "it would not lie in the staging folder (a link on the way leads elsewhere)");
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
