// The C interface over the container expansion: the same expansion that hzl
// unpack and the pre-installer run, with every failure turned into its message,
// since no C++ exception may cross into a C caller.

#include "hzl_expand.h"

#include <cstring>
#include <string>

#include "compress/expand.h"
#include "platform/file_io.h"

namespace {

void CopyMessage(const std::string& text, char* message, std::size_t messageSize) {
    if (message == nullptr || messageSize == 0) return;
    const std::size_t length = text.size() < messageSize - 1 ? text.size() : messageSize - 1;
    std::memcpy(message, text.data(), length);
    message[length] = '\0';
}

}  // namespace

extern "C" void hzl_expand_use_utf8_paths(void) { platform::fileRoutines = platform::Utf8PathFileRoutines(); }

extern "C" int hzl_expand_file(const char* containerPath, const char* outputPath, char* message,
                               std::size_t messageSize) {
    CopyMessage("", message, messageSize);
    if (containerPath == nullptr || outputPath == nullptr) {
        CopyMessage("hzl_expand_file: no container or output path given", message, messageSize);
        return HZL_EXPAND_FAILED;
    }
    try {
        compress::InFileName = containerPath;
        compress::OutFileName = outputPath;
    } catch (...) {
        CopyMessage("hzl_expand_file: out of memory", message, messageSize);
        return HZL_EXPAND_FAILED;
    }
    if (compress::ExpandCompressedFile() == 1) return HZL_EXPAND_OK;
    CopyMessage(compress::LastFailureMessage, message, messageSize);
    return HZL_EXPAND_FAILED;
}
