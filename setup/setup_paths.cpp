/*
 * Checks names and splits and joins paths as pure string work, without looking at the disk.
 * FileNameProblem returns a reason instead of throwing, so callers can add their own context to
 * it. RelativeFolderParts applies it to every part of a folder, so folder parts obey the same
 * rules as file names.
 */
#include "setup_paths.h"

#include <cstring>

#include "setup_error.h"

namespace setup {
namespace {

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

}  // namespace

std::optional<std::string> FileNameProblem(const std::string& name) {
    if (name.empty()) return "the name is empty";
    if (name == "." || name == "..") return "\"" + name + "\" is not a file name";
    for (const char c : name) {
        if (IsSeparator(c)) return "\"" + name + "\" has a folder part; only a plain file name is allowed";
        if (c == ':') return "\"" + name + "\" has a drive or stream part; only a plain file name is allowed";
        // The cast matters where char is signed: bytes of UTF-8 letters would otherwise be
        // negative and count as control characters.
        if (static_cast<unsigned char>(c) < 0x20 || std::strchr("<>\"|?*", c) != nullptr) {
            return "\"" + name + "\" has a character that file names cannot have";
        }
    }
    return std::nullopt;
}

std::vector<std::string> RelativeFolderParts(const std::string& folder) {
    if (folder.empty()) throw ESetupError("the folder is empty");
    if (IsSeparator(folder.front())) {
        throw ESetupError("the folder \"" + folder + "\" must be relative, without a leading separator");
    }
    std::vector<std::string> parts;
    std::string::size_type start = 0;
    // Using <= gives a trailing separator one more turn with an empty part, so "Vendra\" is
    // refused instead of being read as "Vendra".
    while (start <= folder.size()) {
        std::string::size_type end = start;
        while (end < folder.size() && !IsSeparator(folder[end])) ++end;
        const std::string part = folder.substr(start, end - start);
        if (const auto problem = FileNameProblem(part)) {
            throw ESetupError("the folder \"" + folder + "\" is not a relative folder: " + *problem);
        }
        parts.push_back(part);
        start = end + 1;
    }
    return parts;
}

std::string JoinPath(const std::string& folder, const std::string& name, char separator) {
    if (folder.empty()) return name;
    // Either separator at the end will do, so a folder such as "C:\" does not get a second one.
    if (IsSeparator(folder.back())) return folder + name;
    return folder + separator + name;
}

}  // namespace setup
