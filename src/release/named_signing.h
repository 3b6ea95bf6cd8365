#pragma once
// Signing under a file's real name. A signing command may pick the file's format
// by its extension (as Windows' own signing tool does), and a signing service's
// log should name what it signed; so it is handed neither a work file's name
// (OUT.exe.<hex>.hzltmp) nor a number, but a file of the real name alone in a
// new private folder.

#include <string>

#include "release/signing.h"

namespace hzl {

// Signs the file at `path` in place as `name`: it is moved under that name into
// a new private folder beside it (the same volume, so nothing is copied), signed
// there with SignPeFile and moved back, whether the signing succeeded or not; the
// folder is removed. Returns what SignPeFile returns, the time stamp the
// signature carries. Raises EHzlError naming what failed.
std::string SignPeFileAs(const SigningOptions& options, const std::string& path, const std::string& name);

}  // namespace hzl
