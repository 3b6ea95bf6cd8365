#pragma once
// The rules for names taken from Setup.lst, and path joining.
//
// A file name is one plain name: no folder part, no drive, no "." or "..", none
// of the characters Windows refuses in names. The install folder may have
// subfolders, but stays relative: it is always placed under the local application
// data folder, so it may not start with a separator or name a drive, and none of
// its parts may be "." or "..". Both "\" and "/" count as separators, since
// Windows takes either.

#include <optional>
#include <string>
#include <vector>

namespace setup {

// Why `name` is not a plain file name, or nothing when it is one.
std::optional<std::string> FileNameProblem(const std::string& name);

// The parts of a relative folder path such as "Vendra\Quorvel"; raises
// ESetupError with the reason when the path is not one.
std::vector<std::string> RelativeFolderParts(const std::string& folder);

// `folder` and `name` with one `separator` between them; `name` alone when
// `folder` is empty.
std::string JoinPath(const std::string& folder, const std::string& name, char separator);

}  // namespace setup
