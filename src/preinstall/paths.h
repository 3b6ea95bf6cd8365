#pragma once
// The two path routines of the main sequence.

#include <string>

namespace preinstall {

// The system's temporary-folder path as it returns it (with its trailing
// backslash), read into a 256-byte buffer announced as 255 bytes. Raises
// EPreInstallError when the query fails or the path does not fit.
std::string GetTempFolder();

// "" stays ""; a path ending with a backslash stays as it is; any other path
// gets one backslash appended. Only the last byte is examined.
std::string WithTrailingBackslash(const std::string& path);

}  // namespace preinstall
