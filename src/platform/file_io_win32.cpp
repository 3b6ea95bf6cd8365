// The run-time file routines over the Win32 file API.
//
// Files are opened with share mode 0, so no other opener can use them meanwhile;
// FileOpenReadShared lets other readers in.
// A handle is the kernel handle's value as a 32-bit integer (the programs are
// 32-bit); INVALID_HANDLE_VALUE, the value -1, is the negative failure result.
// The default routines take ANSI paths; Utf8PathFileRoutines differ from them
// only in opening and deleting through the wide API.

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
                     DWORD shareMode = 0) {
    const HANDLE file = createFile(path, access, shareMode, nullptr, disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return FailedHandle;
    return static_cast<FileHandle>(reinterpret_cast<std::intptr_t>(file));
}

constexpr DWORD kReadAccess = GENERIC_READ;
constexpr DWORD kReadWriteAccess = GENERIC_READ | GENERIC_WRITE;

FileHandle Win32OpenRead(const char* path) { return Win32Open(::CreateFileA, path, kReadAccess, OPEN_EXISTING); }

FileHandle Win32Create(const char* path) { return Win32Open(::CreateFileA, path, kReadWriteAccess, CREATE_ALWAYS); }

FileHandle Utf8OpenRead(const char* path) {
    return Win32Open(::CreateFileW, Utf16FromUtf8(path).c_str(), kReadAccess, OPEN_EXISTING);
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
    return Win32Open(::CreateFileA, path.c_str(), kReadAccess, OPEN_EXISTING, FILE_SHARE_READ);
}

FileRoutines DefaultFileRoutines() noexcept {
    return {Win32OpenRead, Win32Create, Win32Read, Win32Write, Win32Flush, Win32Close, Win32Remove};
}

FileRoutines Utf8PathFileRoutines() noexcept {
    return {Utf8OpenRead, Utf8Create, Win32Read, Win32Write, Win32Flush, Win32Close, Utf8Remove};
}

}  // namespace platform
