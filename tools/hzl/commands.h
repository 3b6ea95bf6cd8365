#pragma once
// The commands. Each works through its files and returns the exit status:
// ExitSuccess, or ExitFileFailed when any file failed (file_report.h).

#include "command_line.h"

namespace hzl {

int RunPack(const Options& options);
int RunUnpack(const Options& options);
int RunTest(const Options& options);
int RunInfo(const Options& options);
int RunList(const Options& options);
int RunExtract(const Options& options);
int RunBuild(const Options& options);     // build_command.cpp
int RunManifest(const Options& options);  // manifest_command.cpp

}  // namespace hzl
