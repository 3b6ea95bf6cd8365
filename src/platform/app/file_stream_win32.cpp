#include "platform/app/file_stream.h"

#include <windows.h>

namespace platform {

FileStream::FileStream(const std::string& path)
    : path_(path),
      handle_(CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                          FILE_ATTRIBUTE_NORMAL, nullptr)) {
    if (handle_ == INVALID_HANDLE_VALUE) {
        throw EFCreateError("Cannot create file \"" + path + "\"");
    }
}

FileStream::~FileStream() { CloseHandle(handle_); }

void FileStream::WriteBuffer(const void* bytes, std::uint32_t size) {
    DWORD written = 0;
    if (!WriteFile(handle_, bytes, size, &written, nullptr) || written != size) {
        throw EWriteError("Stream write error: " + std::to_string(written) + " of " + std::to_string(size) +
                          " bytes written to \"" + path_ + "\"");
    }
}

}  // namespace platform
