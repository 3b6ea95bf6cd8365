#include "debugged_run.h"

#include <cstdio>

namespace debugged_run {

namespace {

// The x86 int3 instruction is a single byte, so saving and restoring one byte is enough for any
// entry point.
constexpr BYTE kBreakpointInstruction = 0xCC;
constexpr DWORD kTrapFlag = 0x100;

// A GetTickCount value, not a duration; the waits for debug events draw on the same budget.
DWORD deadline = 0;

// Without the flush the processor could still run the old byte after the write.
bool WriteByte(HANDLE process, DWORD address, BYTE byte) {
    return WriteProcessMemory(process, reinterpret_cast<void*>(address), &byte, 1, nullptr) != 0 &&
           FlushInstructionCache(process, reinterpret_cast<void*>(address), 1) != 0;
}

// Carries the debugged run on until its next event; false when none came in time.
bool NextEvent(DEBUG_EVENT& event) {
    if (!WaitForDebugEvent(&event, RemainingMilliseconds())) return false;
    // The debugger owns the file handles that come with these two events and has to close them;
    // the process and thread handles in the events are closed by the system.
    if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) CloseHandle(event.u.CreateProcessInfo.hFile);
    if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT) CloseHandle(event.u.LoadDll.hFile);
    return true;
}

void Continue(const DEBUG_EVENT& event, DWORD status) {
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
}

// Lets the run go on until an exception of `code` (at `address` unless it is 0)
// and leaves it stopped there. The run's other exceptions are its own to handle.
bool RunUntil(DEBUG_EVENT& event, DWORD code, DWORD address) {
    while (NextEvent(event)) {
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) return false;
        if (event.dwDebugEventCode != EXCEPTION_DEBUG_EVENT) {
            Continue(event, DBG_CONTINUE);
            continue;
        }
        const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
        if (record.ExceptionCode == code &&
            (address == 0 || reinterpret_cast<DWORD>(record.ExceptionAddress) == address)) {
            // Returns without continuing the event, so the thread stays frozen until the caller
            // continues it.
            return true;
        }
        Continue(event, DBG_EXCEPTION_NOT_HANDLED);
    }
    return false;
}

bool ThreadContext(HANDLE thread, CONTEXT& context) {
    context = CONTEXT{};
    // The control group holds Eip, Esp and EFlags. Writing the context back with the same flags
    // leaves the general registers of the held call untouched.
    context.ContextFlags = CONTEXT_CONTROL;
    return GetThreadContext(thread, &context) != 0;
}

}  // namespace

void SetDeadline(DWORD milliseconds) { deadline = GetTickCount() + milliseconds; }

DWORD RemainingMilliseconds() {
    const DWORD now = GetTickCount();
    // The signed difference survives the wrap of the tick count: with now at 0xFFFFFF00 and 0x200
    // milliseconds granted, the deadline is 0x100 and the difference still 0x200. Once the
    // deadline has passed, the difference is negative and the result 0.
    return static_cast<LONG>(deadline - now) > 0 ? deadline - now : 0;
}

bool Start(const char* program, DWORD flags, PROCESS_INFORMATION& run) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    return CreateProcessA(program, nullptr, nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &run) != 0;
}

// On entry the stack pointer is at the return address, so argument 1 lies at +4 and argument 2 at
// +8.
DWORD HeldCall::Argument(HANDLE process, int index) const {
    return ReadDword(process, stackPointer + 4 * static_cast<DWORD>(index));
}

bool HoldAtCall(const PROCESS_INFORMATION& run, const char* function, const std::string& suffix, HeldCall& held) {
    DEBUG_EVENT& event = held.event;
    // The system's libraries are in place, where they are in this process, once
    // the loader has stopped on its own breakpoint.
    if (!RunUntil(event, EXCEPTION_BREAKPOINT, 0)) return false;
    const DWORD entry = reinterpret_cast<DWORD>(GetProcAddress(GetModuleHandleA("kernel32.dll"), function));
    BYTE original = 0;
    if (entry == 0 || !ReadBytes(run.hProcess, entry, &original, sizeof original)) return false;
    for (;;) {
        if (!WriteByte(run.hProcess, entry, kBreakpointInstruction)) return false;
        Continue(event, DBG_CONTINUE);
        if (!RunUntil(event, EXCEPTION_BREAKPOINT, entry)) return false;
        // The call's own first byte back, and the thread back on it.
        CONTEXT context{};
        if (!WriteByte(run.hProcess, entry, original) || !ThreadContext(run.hThread, context)) return false;
        context.Eip = entry;
        held.stackPointer = context.Esp;
        held.firstArgument = ReadText(run.hProcess, held.Argument(run.hProcess, 1));
        const std::string& first = held.firstArgument;
        const bool matches = first.size() >= suffix.size() && first.compare(first.size() - suffix.size(),
                                                                            suffix.size(), suffix) == 0;
        if (matches) return SetThreadContext(run.hThread, &context) != 0;
        // Not this call: one instruction on, then the breakpoint goes back in.
        context.EFlags |= kTrapFlag;
        if (!SetThreadContext(run.hThread, &context)) return false;
        Continue(event, DBG_CONTINUE);
        if (!RunUntil(event, EXCEPTION_SINGLE_STEP, 0)) return false;
    }
}

bool RunToEnd(DEBUG_EVENT& event) {
    Continue(event, DBG_CONTINUE);
    while (NextEvent(event)) {
        const bool ended = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
        // The exit event is continued too, before returning, since the process cannot finish while
        // it is pending.
        Continue(event, event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT ? DBG_EXCEPTION_NOT_HANDLED : DBG_CONTINUE);
        if (ended) return true;
    }
    return false;
}

int Fail(const char* what, const PROCESS_INFORMATION* runs, int count) {
    std::printf("%s (system error %lu)\n", what, GetLastError());
    // A count of 0 suits a failed start, when there is no process to end.
    for (int i = 0; i < count; ++i) TerminateProcess(runs[i].hProcess, 1);
    std::fflush(stdout);
    return 1;
}

bool ReadBytes(HANDLE process, DWORD address, void* bytes, std::size_t count) {
    return ReadProcessMemory(process, reinterpret_cast<void*>(address), bytes, count, nullptr) != 0;
}

DWORD ReadDword(HANDLE process, DWORD address) {
    DWORD value = 0;
    ReadBytes(process, address, &value, sizeof value);
    return value;
}

std::string ReadText(HANDLE process, DWORD address) {
    char text[MAX_PATH] = {};
    if (address != 0) ReadBytes(process, address, text, sizeof text - 1);
    return text;
}

}  // namespace debugged_run
