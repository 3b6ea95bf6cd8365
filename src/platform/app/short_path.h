#pragma once
// The short (8.3) form of an existing file's or folder's path, which names the
// same place in plain ASCII where the volume keeps short names.

#include <string>

namespace platform {

// GetShortPathNameW; an empty text when the path has no short form (short names
// disabled on the volume, or the path does not exist).
std::u16string ShortPathName(const std::u16string& path);

}  // namespace platform
