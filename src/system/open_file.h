#pragma once
// A file of the run-time file layer that is closed when it goes out of scope.

#include <cstdint>
#include <string>

#include "platform/file_io.h"

namespace hzl {

class OpenFile {
public:
    // Opens an existing plain file for reading, shared with other readers, and
    // notes its size as the open handle states it; raises EHzlError for a
    // missing file, a folder, pipe or device (never waiting on one), or a failed
    // open. The path is the file the failure is reported for, so the message
    // does not repeat it.
    static OpenFile ForReading(const std::string& path);
    // Takes over an open handle, such as a file just created.
    static OpenFile Adopt(platform::FileHandle handle) { return OpenFile(handle, 0); }

    OpenFile(OpenFile&& other) noexcept : handle_(other.handle_), sizeInBytes_(other.sizeInBytes_) {
        other.handle_ = 0;
    }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { Close(); }

    platform::FileHandle Handle() const { return handle_; }
    std::uint64_t SizeInBytes() const { return sizeInBytes_; }
    void Close();

private:
    OpenFile(platform::FileHandle handle, std::uint64_t sizeInBytes) : handle_(handle), sizeInBytes_(sizeInBytes) {}
    platform::FileHandle handle_;  // > 0 while open
    std::uint64_t sizeInBytes_;    // as the file was opened for reading; 0 for a created one
};

}  // namespace hzl
