#pragma once
// A file opened in create mode: a new file, or an existing one cut to length 0,
// for reading and writing and shared with nobody. The destructor closes it.

#include <cstdint>
#include <string>

#include "runtime/exception.h"

namespace platform {

RTL_DECLARE_EXCEPTION(EFCreateError);  // the file cannot be created or replaced
RTL_DECLARE_EXCEPTION(EWriteError);    // a write stored fewer bytes than given

class FileStream {
public:
    // Raises EFCreateError naming the path; an existing file then stays as it was.
    explicit FileStream(const std::string& path);
    ~FileStream();
    FileStream(const FileStream&) = delete;
    FileStream& operator=(const FileStream&) = delete;

    // One write of all `size` bytes; raises EWriteError, naming the file and how
    // much of it was stored, when fewer are stored. What was written stays.
    void WriteBuffer(const void* bytes, std::uint32_t size);

private:
    std::string path_;  // named in the failures
    void* handle_;
};

}  // namespace platform
