/*
 * Opens files through the platform layer, turns failures into EHzlError and keeps the rule that a
 * handle above 0 is open.
 */
#include "open_file.h"

#include "host_system.h"
#include "hzl_error.h"

namespace hzl {

OpenFile OpenFile::ForReading(const std::string& path) {
    // Queried before opening, so that a missing file and a folder each get their own message.
    const FileStatus status = QueryFile(path);
    if (!status.exists) throw EHzlError("no such file");
    if (!status.regular) throw EHzlError("not a plain file");
    const platform::FileHandle handle = platform::FileOpenReadShared(path);
    if (handle <= 0) throw EHzlError("cannot open for reading");
    return OpenFile(handle, status.sizeInBytes);
}

OpenFile OpenFile::ForWriting(const std::string& path) {
    const platform::FileHandle handle = platform::FileCreate(path);
    if (handle <= 0) throw EHzlError("cannot create " + path);
    return OpenFile(handle, 0);
}

void OpenFile::Close() {
    if (handle_ > 0) platform::FileClose(handle_);
    // Makes a second Close, such as the destructor's, do nothing.
    handle_ = 0;
}

}  // namespace hzl
