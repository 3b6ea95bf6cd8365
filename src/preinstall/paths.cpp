#include "preinstall/paths.h"

#include <cstdint>

#include "platform/app/temp_path.h"
#include "preinstall/preinstall_error.h"

namespace preinstall {

namespace {

constexpr std::uint32_t kTempBufferSize = 256;
constexpr std::uint32_t kTempBufferLength = 255;  // what the query is told it may fill

}  // namespace

std::string GetTempFolder() {
    char buffer[kTempBufferSize] = {};
    const std::uint32_t length = platform::QueryTempPath(kTempBufferLength, buffer);
    if (length == 0) {
        throw EPreInstallError("The system did not name a temporary folder");
    }
    // A longer answer is the size the path would need; the buffer holds nothing usable.
    if (length >= kTempBufferLength) {
        throw EPreInstallError("The temporary folder's path is longer than " +
                               std::to_string(kTempBufferLength - 1) + " characters");
    }
    return std::string(buffer);
}

std::string WithTrailingBackslash(const std::string& path) {
    if (path.empty() || path.back() == '\\') return path;
    return path + '\\';
}

}  // namespace preinstall
