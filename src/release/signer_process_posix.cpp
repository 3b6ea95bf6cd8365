// The signer as a child process on POSIX: a session of its own, so that it has
// no terminal to ask for a pass phrase on, standard input on /dev/null, and its
// output gathered through a pipe for the message when it fails.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "release/signing_platform.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

constexpr std::size_t KeptOutputBytes = 4096;

}  // namespace

SignerResult RunSigner(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int output[2];
    if (pipe2(output, O_CLOEXEC) != 0) throw EHzlError(std::string("cannot start ") + argv[0] + ": " + std::strerror(errno));
    const pid_t child = fork();
    if (child < 0) {
        close(output[0]);
        close(output[1]);
        throw EHzlError(std::string("cannot start ") + argv[0] + ": " + std::strerror(errno));
    }
    if (child == 0) {
        setsid();
        const int none = open("/dev/null", O_RDONLY);
        if (none < 0 || dup2(none, STDIN_FILENO) < 0 || dup2(output[1], STDOUT_FILENO) < 0 ||
            dup2(output[1], STDERR_FILENO) < 0)
            _exit(126);
        execvp(argv[0], argv.data());
        const char* const reason = std::strerror(errno);
        [[maybe_unused]] ssize_t ignored = write(STDERR_FILENO, "cannot run ", 11);
        ignored = write(STDERR_FILENO, argv[0], std::strlen(argv[0]));
        ignored = write(STDERR_FILENO, ": ", 2);
        ignored = write(STDERR_FILENO, reason, std::strlen(reason));
        _exit(127);
    }
    close(output[1]);
    SignerResult result;
    char block[4096];
    for (;;) {
        const ssize_t count = read(output[0], block, sizeof block);
        if (count < 0 && errno == EINTR) continue;
        if (count <= 0) break;
        result.output.append(block, static_cast<std::size_t>(count));
        if (result.output.size() > KeptOutputBytes) result.output.erase(0, result.output.size() - KeptOutputBytes);
    }
    close(output[0]);
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}

SignerResult RunSignCommand(const std::string& command) { return RunSigner({"/bin/sh", "-c", command}); }

// Single quotes take every character as it is but the single quote itself,
// which closes the quotes, is given escaped and opens them again.
std::string ShellQuoted(const std::string& path) {
    std::string quoted = "'";
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace hzl
