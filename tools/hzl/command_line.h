#pragma once
// The command line: "hzl COMMAND [OPTION]... FILE...".
//
// Options may stand before, between or after the files; "--" ends them. Short
// options take their value attached ("-l9") or as the next argument ("-l 9").
// ParseCommandLine raises EUsageError for anything it cannot run, before any file
// is touched; --help and --version are answered without a command.

#include <string>
#include <vector>

#include "lzh/pack.h"

namespace hzl {

enum class Command { Help, Version, Pack, Unpack, Test, Info, List, Extract };

struct Options {
    Command command = Command::Help;
    int packLevel = lzh::DefaultPackLevel;  // -l
    std::string outputPath;                 // -o; empty: the default output name (extract: folder)
    bool overwrite = false;                 // -f
    std::vector<std::string> files;
};

Options ParseCommandLine(int argc, const char* const* argv);

// The --help text.
std::string UsageText();

}  // namespace hzl
