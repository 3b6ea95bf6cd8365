#pragma once
// The program's start and last-chance report.
//
// RunProgram restricts the DLL search path to the system folder before anything
// else may load a library, then runs the main sequence. When it returns, the exit
// code is 0. A failure that escapes it, or a hardware fault (an access violation)
// that nothing handles, is shown in a task-modal error box (FailureReportText)
// and the exit code is 1.

namespace platform {

int RunProgram(void (*mainSequence)());

}  // namespace platform
