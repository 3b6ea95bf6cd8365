#pragma once
// A file opened in create mode: a new file of this run, for reading and writing
// and shared with nobody. The destructor closes it.
//
// What ends up at the name is never an object someone else prepared: a file that
// stands there is deleted and a new one created in its place, rather than cut to
// length 0 in place (which would keep the old file's owner and rights), and a link
// (symbolic link, junction) or a folder at the name is refused, never followed.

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

// Puts a new, empty file of this run at `path` for another writer to fill, by the
// same rules. Returns false, having changed nothing, when a file stands there that
// cannot be deleted (open in another program, read-only); the writer's own
// creation then fails for the same reason and says so. Raises EFCreateError
// naming the path when a link or a folder stands at the name.
bool PutNewEmptyFile(const std::string& path);

}  // namespace platform
