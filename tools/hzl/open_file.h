#pragma once
// A file of the run-time file layer that is closed when it goes out of scope.

#include <string>

#include "platform/file_io.h"

namespace hzl {

class OpenFile {
public:
    // Opens an existing file for reading; raises EHzlError. The path is the file
    // the failure is reported for, so the message does not repeat it.
    static OpenFile ForReading(const std::string& path);
    // Creates or truncates a file; raises EHzlError naming the path.
    static OpenFile ForWriting(const std::string& path);

    OpenFile(OpenFile&& other) noexcept : handle_(other.handle_) { other.handle_ = 0; }
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    ~OpenFile() { Close(); }

    platform::FileHandle Handle() const { return handle_; }
    void Close();

private:
    explicit OpenFile(platform::FileHandle handle) : handle_(handle) {}
    platform::FileHandle handle_;  // > 0 while open
};

}  // namespace hzl
