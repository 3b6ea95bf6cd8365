#pragma once
// The two path routines of the main sequence.

#include <string>

namespace preinstall {

// The system's temporary-folder path (with its trailing backslash) in the ANSI
// code page. It is queried as Windows holds it, in UTF-16, into a buffer of 256
// characters announced as 255, and resolved on a handle to its final path (the
// place its links lead to now). When that converts to the ANSI code page without
// loss, that text is the answer; otherwise its short (8.3) form, when that is
// plain ASCII. Raises EPreInstallError when the query fails, the path does not
// fit (254 characters, also as ANSI text), or it has no ANSI name at all.
std::string GetTempFolder();

// "" stays ""; a path ending with a backslash stays as it is; any other path
// gets one backslash appended. Only the last byte is examined.
std::string WithTrailingBackslash(const std::string& path);

}  // namespace preinstall
