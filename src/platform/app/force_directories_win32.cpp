#include "platform/app/force_directories.h"

#include <windows.h>

#include "runtime/exception.h"

namespace platform {

namespace {

bool DirectoryExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folder part of a path, without its trailing backslash: "C:\A\B" gives "C:\A".
std::string ParentFolder(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\:");
    if (separator == std::string::npos) return "";
    if (path[separator] == ':') return path.substr(0, separator + 1);
    return path.substr(0, separator);
}

// What a path's folders hang from and nothing creates: a drive ("C:") or a network
// share ("\\server\share"). Whether it is there shows when the first folder below
// it is created.
bool IsRoot(const std::string& folder) {
    if (folder.size() == 2 && folder[1] == ':') return true;
    if (folder.rfind("\\\\", 0) != 0) return false;
    const std::size_t shareSeparator = folder.find('\\', 2);
    return shareSeparator == std::string::npos || folder.find('\\', shareSeparator + 1) == std::string::npos;
}

// Creates `folder` below its parents; `requested` is the path the caller gave,
// named in the failure.
bool ForceFolder(std::string folder, const std::string& requested) {
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    if (folder.empty()) {
        throw rtl::Exception("Cannot create the folder \"" + requested + "\"");
    }
    if (IsRoot(folder) || DirectoryExists(folder)) return true;
    return ForceFolder(ParentFolder(folder), requested) &&
           CreateDirectoryA(folder.c_str(), nullptr) != 0;
}

}  // namespace

bool ForceDirectories(const std::string& path) { return ForceFolder(path, path); }

}  // namespace platform
