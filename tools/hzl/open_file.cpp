#include "open_file.h"

#include "hzl_error.h"

namespace hzl {

OpenFile OpenFile::ForReading(const std::string& path) {
    const platform::FileHandle handle = platform::FileOpenRead(path);
    if (handle <= 0) throw EHzlError("cannot open for reading");
    return OpenFile(handle);
}

OpenFile OpenFile::ForWriting(const std::string& path) {
    const platform::FileHandle handle = platform::FileCreate(path);
    if (handle <= 0) throw EHzlError("cannot create " + path);
    return OpenFile(handle);
}

void OpenFile::Close() {
    if (handle_ > 0) platform::FileClose(handle_);
    handle_ = 0;
}

}  // namespace hzl
