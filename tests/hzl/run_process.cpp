#include "run_process.h"

#include <fcntl.h>
#include <pty.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <thread>

namespace hzl_test {
namespace {

// Reads back everything the child wrote into `capture`.
std::string ReadCapture(std::FILE* capture) {
    // The child wrote through a copy of this descriptor, which shares its file offset, so the
    // offset stands at the end of the output until it is set back.
    std::rewind(capture);
    std::string text;
    char chunk[4096];
    for (std::size_t count; (count = std::fread(chunk, 1, sizeof chunk, capture)) > 0;) text.append(chunk, count);
    std::fclose(capture);
    return text;
}

// The child's side, once its output streams are in place.
[[noreturn]] void ExecuteChild(const std::vector<std::string>& argv, const std::string& workingFolder,
                               const Environment& extraEnvironment) {
    // _exit leaves alone the stdio buffers and exit handlers copied from the parent. The parent
    // sees 126 when the set-up fails and 127 when the program cannot be executed.
    if (::chdir(workingFolder.c_str()) != 0) ::_exit(126);
    for (const auto& [name, value] : extraEnvironment) ::setenv(name.c_str(), value.c_str(), 1);
    std::vector<char*> arguments;
    for (const std::string& argument : argv) arguments.push_back(const_cast<char*>(argument.c_str()));
    arguments.push_back(nullptr);
    ::execvp(arguments[0], arguments.data());
    std::perror(arguments[0]);
    ::_exit(127);
}

int WaitForExit(pid_t child) {
    int status = 0;
    while (::waitpid(child, &status, 0) < 0) {
    }
    // A child ended by a signal has no exit status to report, hence -1.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The command line of a process, its words joined by blanks; empty when the
// process ended while it was read, which is a process no longer there.
std::string CommandLineOf(const std::filesystem::path& cmdline) {
    std::string line;
    const int file = ::open(cmdline.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return line;
    char chunk[4096];
    ssize_t count;
    while ((count = ::read(file, chunk, sizeof chunk)) > 0) line.append(chunk, static_cast<std::size_t>(count));
    ::close(file);
    if (count < 0) return {};
    for (char& c : line)
        if (c == '\0') c = ' ';
    return line;
}

}  // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::string& workingFolder,
                         const Environment& extraEnvironment) {
    std::FILE* const out = std::tmpfile();
    std::FILE* const err = std::tmpfile();
    if (out == nullptr || err == nullptr) throw std::runtime_error("cannot create capture files");
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot start " + argv.at(0));
    if (child == 0) {
        if (::dup2(fileno(out), STDOUT_FILENO) < 0 || ::dup2(fileno(err), STDERR_FILENO) < 0) ::_exit(126);
        ExecuteChild(argv, workingFolder, extraEnvironment);
    }

    ProcessResult result;
    result.exitCode = WaitForExit(child);
    result.out = ReadCapture(out);
    result.err = ReadCapture(err);
    return result;
}

BackgroundProcess::BackgroundProcess(const std::vector<std::string>& argv, const std::string& workingFolder,
                                     const Environment& extraEnvironment)
    : out_(std::tmpfile()), err_(std::tmpfile()) {
    if (out_ == nullptr || err_ == nullptr) throw std::runtime_error("cannot create capture files");
    std::fflush(nullptr);
    pid_ = ::fork();
    if (pid_ < 0) throw std::runtime_error("cannot start " + argv.at(0));
    if (pid_ == 0) {
        if (::dup2(fileno(out_), STDOUT_FILENO) < 0 || ::dup2(fileno(err_), STDERR_FILENO) < 0) ::_exit(126);
        ExecuteChild(argv, workingFolder, extraEnvironment);
    }
}

BackgroundProcess::~BackgroundProcess() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        WaitForExit(pid_);
    }
    if (out_ != nullptr) std::fclose(out_);
    if (err_ != nullptr) std::fclose(err_);
}

bool BackgroundProcess::WaitFor(double seconds) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    for (;;) {
        if (pid_ <= 0) return true;
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            result_.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            result_.out = ReadCapture(out_);
            result_.err = ReadCapture(err_);
            out_ = err_ = nullptr;
            return true;
        }
        if (std::chrono::steady_clock::now() >= until) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

std::vector<std::string> ProcessesNaming(const std::string& text) {
    std::vector<std::string> found;
    const std::string self = std::to_string(::getpid());
    for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
        const std::string pid = entry.path().filename().string();
        if (pid.find_first_not_of("0123456789") != std::string::npos || pid == self) continue;
        const std::string line = CommandLineOf(entry.path() / "cmdline");
        if (line.find(text) != std::string::npos) found.push_back(pid + ": " + line);
    }
    return found;
}

ProcessResult RunProcessOnTerminal(const std::vector<std::string>& argv, const std::string& workingFolder,
                                   const Environment& extraEnvironment) {
    std::fflush(nullptr);
    int terminal = -1;
    const pid_t child = ::forkpty(&terminal, nullptr, nullptr, nullptr);
    if (child < 0) throw std::runtime_error("cannot start " + argv.at(0) + " on a pseudo-terminal");
    if (child == 0) ExecuteChild(argv, workingFolder, extraEnvironment);

    // Reading ends with an error once the child's side is closed.
    ProcessResult result;
    char chunk[4096];
    for (ssize_t count; (count = ::read(terminal, chunk, sizeof chunk)) > 0;)
        result.out.append(chunk, static_cast<std::size_t>(count));
    ::close(terminal);
    result.exitCode = WaitForExit(child);
    return result;
}

}  // namespace hzl_test
