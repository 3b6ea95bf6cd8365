#pragma once
// Runs a program as a child process and collects what it printed and how it ended.

#include <string>
#include <utility>
#include <vector>

namespace hzl_test {

struct ProcessResult {
    int exitCode = -1;  // -1 when the process did not end normally
    std::string out;    // its stdout
    std::string err;    // its stderr
};

using Environment = std::vector<std::pair<std::string, std::string>>;

// Runs argv[0] (searched on PATH) in `workingFolder` with `extraEnvironment` set
// on top of this process's own, and waits for it to end.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& workingFolder,
                         const Environment& extraEnvironment = {});

// Runs argv[0] with stdout and stderr on a new pseudo-terminal, as from an
// interactive shell; `out` gets everything that appeared there, `err` stays empty.
ProcessResult RunProcessOnTerminal(const std::vector<std::string>& argv, const std::string& workingFolder,
                                   const Environment& extraEnvironment = {});

}  // namespace hzl_test
