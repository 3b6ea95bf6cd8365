#pragma once
// The help hzl prints: the overview of the commands (hzl --help) and each
// command's own page (hzl COMMAND --help) with its options, their defaults, the
// exit status and an example. The man page states the same options and
// defaults; tests/hzl/hzl_help_test.cpp compares the two.

#include <string>

#include "command_line.h"

namespace hzl {

// hzl --help: what hzl is and the list of its commands.
std::string OverviewHelp();

// hzl COMMAND --help. Command::Help gives the overview.
std::string CommandHelp(Command command);

}  // namespace hzl
