#include "system/open_file.h"

#include "system/host_system.h"
#include "system/hzl_error.h"

namespace hzl {

// The status by path gives the message; the open itself refuses anything but a
// plain file, so a pipe put in place meanwhile cannot make it wait.
OpenFile OpenFile::ForReading(const std::string& path) {
    const FileStatus status = QueryFile(path);
    if (!status.exists) throw EHzlError("no such file");
    if (!status.regular) throw EHzlError("not a plain file");
    const platform::FileHandle handle = platform::FileOpenReadShared(path);
    if (handle <= 0) throw EHzlError("cannot open for reading");
    OpenFile file(handle, 0);
    const std::int64_t size = platform::FileSizeOf(handle);
    if (size < 0) throw EHzlError("cannot tell its size: " + LastSystemErrorText());
    file.sizeInBytes_ = static_cast<std::uint64_t>(size);
    return file;
}

void OpenFile::Close() {
    if (handle_ > 0) platform::FileClose(handle_);
    handle_ = 0;
}

}  // namespace hzl
