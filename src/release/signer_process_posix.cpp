// The signer as a child process on POSIX: a session of its own, so that it has
// no terminal to ask for a pass phrase on, standard input on /dev/null, and its
// output and its standard error gathered through two pipes for the message when
// it fails. Its session is also its process group: at the deadline or on a stop
// request the whole group is ended, whatever the signer started (a signing
// command's own children).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "release/signing_platform.h"
#include "system/hzl_error.h"
#include "system/stop_request.h"

namespace hzl {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::size_t KeptOutputBytes = 4096;
// How often a wait looks for a stop request, and how long an ended signer's
// group may take to go after SIGTERM before it gets SIGKILL.
constexpr auto PollSlice = std::chrono::milliseconds(50);
constexpr auto StopGrace = std::chrono::seconds(2);

// Why a wait ended early: the deadline passed or a stop request came.
enum class Cut { None, Deadline, Stop };

Cut CutNow(const SignerLimit& limit) {
    if (!StopRequest().empty()) return Cut::Stop;
    return Clock::now() >= limit.deadline ? Cut::Deadline : Cut::None;
}

int SliceMilliseconds(const SignerLimit& limit) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(limit.deadline - Clock::now());
    return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(left.count(), 0, PollSlice.count()));
}

// Waits for the signer to end until `until`; true when it did, with `status`.
bool AwaitExit(pid_t child, Clock::time_point until, const SignerLimit* limit, int& status, Cut& cut) {
    for (;;) {
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child || (ended < 0 && errno != EINTR)) return true;
        if (limit != nullptr && (cut = CutNow(*limit)) != Cut::None) return false;
        if (Clock::now() >= until) return false;
        ::usleep(10000);
    }
}

// Ends the signer's process group: SIGTERM, then SIGKILL for what is left after
// the grace time, and reaps the signer.
void EndGroup(pid_t child) {
    ::kill(-child, SIGTERM);
    int status = 0;
    Cut unused = Cut::None;
    const bool ended = AwaitExit(child, Clock::now() + StopGrace, nullptr, status, unused);
    ::kill(-child, SIGKILL);
    if (!ended)
        while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
}

void Keep(std::string& kept, const char* bytes, std::size_t count) {
    kept.append(bytes, count);
    if (kept.size() > KeptOutputBytes) kept.erase(0, kept.size() - KeptOutputBytes);
}

// Reads both pipes as the child writes them (so that neither fills up and stops
// it) until both are closed or the wait is cut: everything into `result.output`,
// standard error also into `result.errors`. Closes both.
Cut Gather(int outputPipe, int errorPipe, const SignerLimit& limit, SignerResult& result) {
    pollfd pipes[2] = {{outputPipe, POLLIN, 0}, {errorPipe, POLLIN, 0}};
    char block[4096];
    Cut cut = Cut::None;
    while (pipes[0].fd >= 0 || pipes[1].fd >= 0) {
        if ((cut = CutNow(limit)) != Cut::None) break;
        const int ready = poll(pipes, 2, SliceMilliseconds(limit));
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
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
    return cut;
}

}  // namespace

SignerResult RunSigner(const std::vector<std::string>& arguments, const SignerLimit& limit) {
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
    Cut cut = Gather(output[0], errors[0], limit, result);
    int status = 0;
    if (cut == Cut::None && AwaitExit(child, Clock::time_point::max(), &limit, status, cut)) {
        result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return result;
    }
    EndGroup(child);
    if (cut == Cut::Deadline) ThrowSignerTimedOut(limit);
    CheckStopRequest("waiting for " + limit.task);
    return result;
}

SignerResult RunSignCommand(const std::string& command, const SignerLimit& limit) {
    return RunSigner({"/bin/sh", "-c", command}, limit);
}

// Single quotes take every character as it is but the single quote itself,
// which closes the quotes, is given escaped and opens them again.
std::string ShellQuoted(const std::string& path) {
    std::string quoted = "'";
    for (const char c : path) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

}  // namespace hzl
