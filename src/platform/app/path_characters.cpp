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

namespace {

// The length of the path's root with its backslash: "C:\\" or "\\\\server\\share\\";
// 0 for a relative path. Drive letters and a share's separators are plain ASCII.
std::size_t RootLength(const std::string& path) {
    if (path.size() >= 2 && path[1] == ':') return path.size() > 2 && path[2] == '\\' ? 3 : 0;
    if (path.rfind("\\\\", 0) != 0) return 0;
    const std::size_t server = path.find('\\', 2);
    if (server == std::string::npos) return 0;
    const std::size_t share = path.find('\\', server + 1);
    return share == std::string::npos ? 0 : share + 1;
}

}  // namespace

std::vector<std::string> FoldersOnTheWay(const std::string& path, LeadByteTest isLeadByte) {
    const std::size_t root = RootLength(path);
    if (root == 0) return {};
    std::vector<std::string> folders{path.substr(0, root)};
    std::size_t nameStart = root;  // where the current folder's name begins
    for (std::size_t i = root; i < path.size(); ++i) {
        const auto byte = static_cast<unsigned char>(path[i]);
        if (isLeadByte(byte)) {
            ++i;
        } else if (byte == '\\') {
            if (i > nameStart) folders.push_back(path.substr(0, i));  // a doubled backslash names nothing
            nameStart = i + 1;
        }
    }
    if (path.size() > nameStart) folders.push_back(path);
    return folders;
}

}  // namespace platform
