#include "system/stop_request.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace hzl {
namespace {

volatile std::sig_atomic_t requestSignal = 0;  // the first stop signal that came
int wakeRead = -1, wakeWrite = -1;             // the handler writes a byte, WaitForStopRequest polls

void OnStopSignal(int signal) {
    if (requestSignal == 0) requestSignal = signal;
    const int savedErrno = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(wakeWrite, &byte, 1);
    errno = savedErrno;
}

}  // namespace

void CatchStopRequests() {
    int ends[2];
    if (wakeRead >= 0 || ::pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return;
    wakeRead = ends[0];
    wakeWrite = ends[1];
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    // Calls that were interrupted go on; the waits that must notice a request
    // poll the pipe.
    action.sa_flags = SA_RESTART;
    ::sigaction(SIGINT, &action, nullptr);
    ::sigaction(SIGTERM, &action, nullptr);
}

std::string StopRequest() {
    switch (requestSignal) {
        case 0: return "";
        case SIGINT: return "SIGINT";
        case SIGTERM: return "SIGTERM";
    }
    return "signal " + std::to_string(requestSignal);
}

void CheckStopRequest(const std::string& doing) {
    if (requestSignal != 0) throw EStopped(StopRequest() + " while " + doing);
}

bool WaitForStopRequest(int milliseconds) {
    if (requestSignal != 0) return true;
    struct pollfd wake {wakeRead, POLLIN, 0};
    ::poll(&wake, wakeRead >= 0 ? 1 : 0, milliseconds);
    return requestSignal != 0;
}

}  // namespace hzl
