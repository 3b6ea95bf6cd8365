#pragma once
// Runs a command's work file by file: a failure of one file is reported on stderr
// as "hzl: FILE: reason" and the next file is tried.

#include <functional>
#include <string>
#include <vector>

#include "system/report_failure.h"

namespace hzl {

inline constexpr int ExitSuccess = 0;
inline constexpr int ExitFileFailed = 1;
inline constexpr int ExitUsage = 2;

// ExitSuccess when `work` succeeded for every file, ExitFileFailed otherwise.
int ForEachFile(const std::vector<std::string>& files, const std::function<void(const std::string&)>& work);

}  // namespace hzl
