#pragma once
// Runs a program as a child process and collects what it printed and how it ended.

#include <cstdio>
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

// A process started like RunProcess but not waited for, so that a test can act
// while it runs (send it a signal); it is killed if it is still running when the
// object goes.
class BackgroundProcess {
public:
    BackgroundProcess(const std::vector<std::string>& argv, const std::string& workingFolder,
                      const Environment& extraEnvironment = {});
    ~BackgroundProcess();
    BackgroundProcess(const BackgroundProcess&) = delete;
    BackgroundProcess& operator=(const BackgroundProcess&) = delete;

    int Pid() const { return pid_; }
    // Waits up to `seconds` for it to end; true when it has, and Result() then
    // holds what it printed and its exit code.
    bool WaitFor(double seconds);
    const ProcessResult& Result() const { return result_; }

private:
    int pid_ = -1;
    std::FILE* out_ = nullptr;
    std::FILE* err_ = nullptr;
    ProcessResult result_;
};

// The command lines, NUL bytes shown as blanks, of the running processes whose
// command line holds `text` (this one's not included).
std::vector<std::string> ProcessesNaming(const std::string& text);

// Runs argv[0] with stdout and stderr on a new pseudo-terminal, as from an
// interactive shell; `out` gets everything that appeared there, `err` stays empty.
ProcessResult RunProcessOnTerminal(const std::vector<std::string>& argv, const std::string& workingFolder,
                                   const Environment& extraEnvironment = {});

}  // namespace hzl_test
