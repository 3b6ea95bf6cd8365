// The run-time file routines over the Win32 file API.
//
// Files are opened with share mode 0, so no other opener can use them meanwhile;
// FileOpenReadShared lets other readers in. A handle opened for reading is kept
// only when the system calls it a disk file (no pipe, console or device).
// A handle is the kernel handle's value as a 32-bit integer (the programs are
// 32-bit); INVALID_HANDLE_VALUE, the value -1, is the negative failure result.
// The default routines take ANSI paths; Utf8PathFileRoutines differ from them
// only in opening and deleting through the wide API. FileOpenReadShared and
// FileCreateNew, which only the tools call, take UTF-8 paths.

#include <windows.h>

#include <cstdint>

#include "platform/file_io.h"
#include "platform/utf16_text.h"

namespace platform {
namespace {

constexpr FileHandle FailedHandle = -1;
constexpr std::int32_t FailedCount = -1;

HANDLE SystemHandleOf(FileHandle file) {
    return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file));
}

// `createFile` is CreateFileA or CreateFileW, with a path of its kind.
template <typename CreateFileCall, typename Char>
FileHandle Win32Open(CreateFileCall createFile, const Char* path, DWORD access, DWORD disposition,
                     DWORD shareMode = 0, DWORD flags = FILE_ATTRIBUTE_NORMAL) {
    const HANDLE file = createFile(path, access, shareMode, nullptr, disposition, flags, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FailedHandle;
    return static_cast<FileHandle>(reinterpret_cast<std::intptr_t>(file));
}

// Closes a handle that is no disk file and fails in its place.
FileHandle DiskFileOnly(FileHandle file) {
    if (file < 0 || ::GetFileType(SystemHandleOf(file)) == FILE_TYPE_DISK) return file;
    ::CloseHandle(SystemHandleOf(file));
    ::SetLastError(ERROR_INVALID_PARAMETER);
    return FailedHandle;
}

constexpr DWORD kReadAccess = GENERIC_READ;
constexpr DWORD kReadWriteAccess = GENERIC_READ | GENERIC_WRITE;

FileHandle Win32OpenRead(const char* path) {
    return DiskFileOnly(Win32Open(::CreateFileA, path, kReadAccess, OPEN_EXISTING));
}

FileHandle Win32Create(const char* path) { return Win32Open(::CreateFileA, path, kReadWriteAccess, CREATE_ALWAYS); }

FileHandle Utf8OpenRead(const char* path) {
    return DiskFileOnly(Win32Open(::CreateFileW, Utf16FromUtf8(path).c_str(), kReadAccess, OPEN_EXISTING));
}

FileHandle Utf8Create(const char* path) {
    return Win32Open(::CreateFileW, Utf16FromUtf8(path).c_str(), kReadWriteAccess, CREATE_ALWAYS);
}

std::int32_t Win32Read(FileHandle file, void* buffer, std::int32_t count) {
    DWORD done = 0;
    if (!::ReadFile(SystemHandleOf(file), buffer, static_cast<DWORD>(count), &done, nullptr)) return FailedCount;
    return static_cast<std::int32_t>(done);
}

// A write that stopped part-way (a full disk) reports the bytes it stored.
std::int32_t Win32Write(FileHandle file, const void* buffer, std::int32_t count) {
    DWORD done = 0;
    const BOOL ok = ::WriteFile(SystemHandleOf(file), buffer, static_cast<DWORD>(count), &done, nullptr);
    if (!ok && done == 0) return FailedCount;
    return static_cast<std::int32_t>(done);
}

void Win32Flush(FileHandle file) { ::FlushFileBuffers(SystemHandleOf(file)); }

void Win32Close(FileHandle file) { ::CloseHandle(SystemHandleOf(file)); }

bool Win32Remove(const char* path) { return ::DeleteFileA(path) != 0; }

bool Utf8Remove(const char* path) { return ::DeleteFileW(Utf16FromUtf8(path).c_str()) != 0; }

}  // namespace

FileHandle FileOpenReadShared(const std::string& path) {
    return DiskFileOnly(
        Win32Open(::CreateFileW, Utf16FromUtf8(path).c_str(), kReadAccess, OPEN_EXISTING, FILE_SHARE_READ));
}

// CREATE_NEW fails on anything at the path; a reparse point there is opened as
// itself, never followed.
FileHandle FileCreateNew(const std::string& path) {
    return Win32Open(::CreateFileW, Utf16FromUtf8(path).c_str(), kReadWriteAccess, CREATE_NEW, 0,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT);
}

std::int32_t FileReadAt(FileHandle file, std::uint64_t offset, void* buffer, std::int32_t count) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD done = 0;
    if (!::ReadFile(SystemHandleOf(file), buffer, static_cast<DWORD>(count), &done, &at))
        return ::GetLastError() == ERROR_HANDLE_EOF ? 0 : FailedCount;
    return static_cast<std::int32_t>(done);
}

std::int64_t FileSizeOf(FileHandle file) {
    LARGE_INTEGER size{};
    if (!::GetFileSizeEx(SystemHandleOf(file), &size)) return -1;
    return size.QuadPart;
}

FileRoutines DefaultFileRoutines() noexcept {
    return {Win32OpenRead, Win32Create, Win32Read, Win32Write, Win32Flush, Win32Close, Win32Remove};
}

FileRoutines Utf8PathFileRoutines() noexcept {
    return {Utf8OpenRead, Utf8Create, Win32Read, Win32Write, Win32Flush, Win32Close, Utf8Remove};
}

}  // namespace platform
