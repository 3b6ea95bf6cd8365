// The signer as a child process on POSIX: a session of its own, so that it has
// no terminal to ask for a pass phrase on, standard input on /dev/null, and its
// output and its standard error gathered through two pipes for the message when
// it fails.

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "release/signing_platform.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

constexpr std::size_t KeptOutputBytes = 4096;

void Keep(std::string& kept, const char* bytes, std::size_t count) {
    kept.append(bytes, count);
    if (kept.size() > KeptOutputBytes) kept.erase(0, kept.size() - KeptOutputBytes);
}

// Reads both pipes as the child writes them (so that neither fills up and stops
// it) until both are closed: everything into `result.output`, standard error
// also into `result.errors`.
void Gather(int outputPipe, int errorPipe, SignerResult& result) {
    pollfd pipes[2] = {{outputPipe, POLLIN, 0}, {errorPipe, POLLIN, 0}};
    char block[4096];
    while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
        if (poll(pipes, 2, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (pollfd& pipe : pipes) {
            if (pipe.fd < 0 || pipe.revents == 0) continue;
            const ssize_t count = read(pipe.fd, block, sizeof block);
            if (count < 0 && errno == EINTR) continue;
            if (count <= 0) {
                close(pipe.fd);
                pipe.fd = -1;
                continue;
            }
            Keep(result.output, block, static_cast<std::size_t>(count));
            if (&pipe == &pipes[1]) Keep(result.errors, block, static_cast<std::size_t>(count));
        }
    }
    for (const pollfd& pipe : pipes)
        if (pipe.fd >= 0) close(pipe.fd);
}

}  // namespace

SignerResult RunSigner(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int output[2];
    int errors[2];
    if (pipe2(output, O_CLOEXEC) != 0) throw EHzlError(std::string("cannot start ") + argv[0] + ": " + std::strerror(errno));
    if (pipe2(errors, O_CLOEXEC) != 0) {
        const int error = errno;
        close(output[0]);
        close(output[1]);
        throw EHzlError(std::string("cannot start ") + argv[0] + ": " + std::strerror(error));
    }
    const pid_t child = fork();
    if (child < 0) {
        const int error = errno;
        for (const int end : {output[0], output[1], errors[0], errors[1]}) close(end);
        throw EHzlError(std::string("cannot start ") + argv[0] + ": " + std::strerror(error));
    }
    if (child == 0) {
        setsid();
        const int none = open("/dev/null", O_RDONLY);
        if (none < 0 || dup2(none, STDIN_FILENO) < 0 || dup2(output[1], STDOUT_FILENO) < 0 ||
            dup2(errors[1], STDERR_FILENO) < 0)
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
    close(errors[1]);
    SignerResult result;
    Gather(output[0], errors[0], result);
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
