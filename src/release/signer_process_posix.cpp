// The signer as a child process on POSIX: a session of its own, so that it has
// no terminal to ask for a pass phrase on, standard input on /dev/null, and its
// output gathered through a pipe for the message when it fails. Its session is
// also its process group: at the deadline or on a stop request the whole group
// is ended, whatever the signer started (a signing command's own children).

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

// Reads the signer's output into `result` until it closes it or the wait is cut.
Cut ReadOutput(int output, const SignerLimit& limit, SignerResult& result) {
    char block[4096];
    for (;;) {
        if (const Cut cut = CutNow(limit); cut != Cut::None) return cut;
        struct pollfd ready {output, POLLIN, 0};
        const int count = ::poll(&ready, 1, SliceMilliseconds(limit));
        if (count < 0 && errno != EINTR) return Cut::None;
        if (count <= 0) continue;
        const ssize_t got = ::read(output, block, sizeof block);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return Cut::None;
        result.output.append(block, static_cast<std::size_t>(got));
        if (result.output.size() > KeptOutputBytes) result.output.erase(0, result.output.size() - KeptOutputBytes);
    }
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

}  // namespace

SignerResult RunSigner(const std::vector<std::string>& arguments, const SignerLimit& limit) {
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
    Cut cut = ReadOutput(output[0], limit, result);
    close(output[0]);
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
