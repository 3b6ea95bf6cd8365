#pragma once
// The file work of the setup program, through the run-time file routines
// (platform/file_io.h). Every failure is an ESetupError naming the file.

#include <cstdint>
#include <string>

namespace setup {

// The whole content of a file.
std::string ReadWholeFile(const std::string& path);

// The number of bytes in a file, found by reading it through.
std::int64_t FileSizeOf(const std::string& path);

// Copies `source` to `target`, replacing it; returns the bytes copied. A target
// that fails part-way is deleted, so that no half file stays behind.
std::int64_t CopyWholeFile(const std::string& source, const std::string& target);

// An open file that is closed when it goes out of scope.
class OpenFile {
public:
    // Opens an existing file for reading, or creates (truncates) one for writing.
    static OpenFile ForReading(const std::string& path);
    static OpenFile Created(const std::string& path);
    ~OpenFile();
    OpenFile(OpenFile&& other) noexcept;
    OpenFile(const OpenFile&) = delete;
    OpenFile& operator=(const OpenFile&) = delete;
    OpenFile& operator=(OpenFile&&) = delete;

    // Up to `count` bytes; fewer only at the end of the file.
    std::int32_t Read(void* buffer, std::int32_t count);
    void Write(const void* buffer, std::int32_t count);
    // Flushes to disk and closes; a later destruction does nothing.
    void Close();
    // Closes without a flush and deletes the file: for an output that failed.
    void CloseAndDelete();

private:
    OpenFile(std::int32_t handle, const std::string& path) : handle_(handle), path_(path) {}

    std::int32_t handle_;  // > 0 while open
    std::string path_;
};

}  // namespace setup
