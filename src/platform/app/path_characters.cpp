#include "platform/app/path_characters.h"

namespace platform {

std::size_t LastSeparator(const std::string& path, LeadByteTest isLeadByte, std::size_t before) {
    std::size_t found = std::string::npos;
    // A lead byte takes the next byte with it, whatever that byte is.
    for (std::size_t i = 0; i < path.size() && (before == std::string::npos || i <= before); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (isLeadByte(byte)) {
            ++i;
        } else if (byte == '\\') {
            found = i;
        }
    }
    return found;
}

bool EndsWithSeparator(const std::string& path, LeadByteTest isLeadByte) {
    return !path.empty() && LastSeparator(path, isLeadByte) == path.size() - 1;
}

}  // namespace platform
