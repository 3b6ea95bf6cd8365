#pragma once
// The tools' line for a failure of one file on stderr: "hzl: FILE: reason". The
// commands report what they raise with it, and the objects that cannot raise
// (a destructor that could not remove its work file) report through it too.

#include <string>

namespace hzl {

void ReportFailure(const std::string& file, const std::string& reason);

}  // namespace hzl
