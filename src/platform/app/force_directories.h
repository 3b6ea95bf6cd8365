#pragma once
// Creates a folder together with every missing parent folder.
//
// Returns true when the folder exists afterwards, false when a folder cannot be
// created (no right, a missing drive, an unreachable network share). Raises
// rtl::Exception ("cannot create the folder") only when given an empty path, or
// when it works its way up to one: a relative path whose first folder does not
// exist.

#include <string>

namespace platform {

bool ForceDirectories(const std::string& path);

}  // namespace platform
