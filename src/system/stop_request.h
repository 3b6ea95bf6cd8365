#pragma once
// Stop requests for the commands that run long and start children (hzl build,
// and the hzl pack it runs in its children): SIGINT and SIGTERM on POSIX,
// Ctrl-C and Ctrl-Break on Windows. Once
// CatchStopRequests has run, a request is noted instead of ending the process
// at once; the command sees it where it waits or works (CheckStopRequest,
// WaitForStopRequest), ends its children and unwinds, so that each work file
// and partial output goes with the object that owns it.
//
// Without CatchStopRequests nothing is noted and the system's default applies.
// One implementation per platform (stop_request_posix.cpp, stop_request_win32.cpp).

#include <string>

#include "runtime/exception.h"

namespace hzl {

// A command stopped on request; the message names the request and what the
// command was doing or waiting for.
RTL_DECLARE_EXCEPTION(EStopped);

void CatchStopRequests();

// The request noted ("SIGTERM", "Ctrl-C"); empty when none came.
std::string StopRequest();

// Raises EStopped, "SIGTERM while DOING", when a request came.
void CheckStopRequest(const std::string& doing);

// Waits until a request comes or `milliseconds` pass; true when one came.
// Without CatchStopRequests it only waits.
bool WaitForStopRequest(int milliseconds);

}  // namespace hzl
