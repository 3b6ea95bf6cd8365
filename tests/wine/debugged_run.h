#pragma once
// A program run under the calling test helper as its debugger, so that it can be
// held at an exact point of its run (the entry of a kernel32 call) while the
// test makes a change, then let go to its end. For the Windows test helpers only.
// Every wait ends at the deadline given to SetDeadline.

#include <windows.h>

#include <cstddef>
#include <string>

namespace debugged_run {

// Less than the tests wait for the helpers, so that a helper always reports.
inline constexpr DWORD kHelperWaitMilliseconds = 150000;

void SetDeadline(DWORD milliseconds);
DWORD RemainingMilliseconds();

bool Start(const char* program, DWORD flags, PROCESS_INFORMATION& run);

// A stop of the debugged run at the entry of a call: its thread is stopped in
// `event`, its stack pointer at the return address.
struct HeldCall {
    DEBUG_EVENT event{};
    DWORD stackPointer = 0;
    std::string firstArgument;  // the call's first argument, read as a text
    DWORD Argument(HANDLE process, int index) const;  // 1 for the first
};

// Runs `run`, started with DEBUG_ONLY_THIS_PROCESS, until the first call of
// kernel32's `function` whose first argument, read as a text, ends with `suffix`
// (any call when it is empty), and leaves it stopped at that call's entry.
// False when the run ended or did not get there in time.
bool HoldAtCall(const PROCESS_INFORMATION& run, const char* function, const std::string& suffix, HeldCall& held);

// Lets the run, stopped in `event`, go on to its end; its exceptions are its own
// to handle.
bool RunToEnd(DEBUG_EVENT& event);

// Says on standard output what failed, with the system's error code, ends the
// first `count` of `runs` and returns the helper's exit code 1.
int Fail(const char* what, const PROCESS_INFORMATION* runs, int count);

// The debugged run's memory: `count` bytes at `address`, false when they cannot
// be read; a 32-bit value (0 when unreadable); a text of at most MAX_PATH - 1
// characters ("" at address 0).
bool ReadBytes(HANDLE process, DWORD address, void* bytes, std::size_t count);
DWORD ReadDword(HANDLE process, DWORD address);
std::string ReadText(HANDLE process, DWORD address);

}  // namespace debugged_run
