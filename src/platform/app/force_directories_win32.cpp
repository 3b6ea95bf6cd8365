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

bool IsDrive(const std::string& folder) { return folder.size() == 2 && folder[1] == ':'; }

// Creates `folder` below its parents; `requested` is the path the caller gave,
// named in the failure.
bool ForceFolder(std::string folder, const std::string& requested) {
    while (!folder.empty() && folder.back() == '\\') folder.pop_back();
    if (folder.empty()) {
        throw rtl::Exception("Cannot create the folder \"" + requested + "\"");
    }
    if (IsDrive(folder) || DirectoryExists(folder)) return true;
    return ForceFolder(ParentFolder(folder), requested) &&
           CreateDirectoryA(folder.c_str(), nullptr) != 0;
}

}  // namespace

bool ForceDirectories(const std::string& path) { return ForceFolder(path, path); }

}  // namespace platform
