// start_together PROGRAM FOLDER: starts PROGRAM twice so that the second start
// happens while the first run certainly still runs, as a double click given twice
// does on a slow machine, and reports what came of it on standard output:
//   first run held after creating the mutex NAME
//   FOLDER unchanged by the second run   (or: FOLDER changed by the second run)
//   exit codes A B
//   Setup.exe processes N
// Merely starting both at once leaves the overlap to the scheduler: under Wine a
// process loads its libraries after it is resumed, and on a busy machine the
// first run may be over before the second reaches its first step. So the first
// run is started under this program as its debugger and held at a breakpoint on
// the return from its CreateMutexA call; the second run is started and waited
// for while the first is held there, then the first goes on to its end.
// FOLDER (the staging folder) is compared before and after the second run: the
// first run, being held, cannot change it.
// N counts the processes named Setup.exe once both have ended (the sample setup
// waits for its box to be answered, so every one started is still there).

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>

namespace {

// Less than the test waits for this program, so that it always reports.
constexpr DWORD kWaitMilliseconds = 150000;
constexpr BYTE kBreakpointInstruction = 0xCC;

DWORD deadline = 0;

DWORD RemainingMilliseconds() {
    const DWORD now = GetTickCount();
    return static_cast<LONG>(deadline - now) > 0 ? deadline - now : 0;
}

int CountProcessesNamed(const char* name) {
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return -1;
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    int count = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (lstrcmpiA(entry.szExeFile, name) == 0) ++count;
    }
    CloseHandle(snapshot);
    return count;
}

// Every entry of `folder` with its size and time of last write; "absent" when
// there is no such folder.
std::string FolderState(const std::string& folder) {
    WIN32_FIND_DATAA entry{};
    const HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &entry);
    if (search == INVALID_HANDLE_VALUE) return "absent";
    std::string state;
    do {
        char line[MAX_PATH + 64];
        std::snprintf(line, sizeof line, "%s %lu %lu %lu\n", entry.cFileName, entry.nFileSizeLow,
                      entry.ftLastWriteTime.dwHighDateTime, entry.ftLastWriteTime.dwLowDateTime);
        state += line;
    } while (FindNextFileA(search, &entry));
    FindClose(search);
    return state;
}

// A breakpoint in the debugged run: the byte it replaced, to be put back.
class Breakpoint {
public:
    Breakpoint(HANDLE process, DWORD address) : process_(process), address_(address) {}

    bool Place() {
        return Read(&original_) && Write(kBreakpointInstruction);
    }

    // Puts the instruction back and has `thread`, stopped on the breakpoint,
    // carry on with it.
    bool Remove(HANDLE thread) {
        CONTEXT context{};
        context.ContextFlags = CONTEXT_CONTROL;
        if (!Write(original_) || !GetThreadContext(thread, &context)) return false;
        context.Eip = address_;
        return SetThreadContext(thread, &context) != 0;
    }

    DWORD Address() const { return address_; }

private:
    bool Read(BYTE* byte) const {
        return ReadProcessMemory(process_, reinterpret_cast<void*>(address_), byte, 1, nullptr) != 0;
    }
    bool Write(BYTE byte) const {
        return WriteProcessMemory(process_, reinterpret_cast<void*>(address_), &byte, 1, nullptr) != 0 &&
               FlushInstructionCache(process_, reinterpret_cast<void*>(address_), 1) != 0;
    }

    HANDLE process_;
    DWORD address_;
    BYTE original_ = 0;
};

DWORD ReadDword(HANDLE process, DWORD address) {
    DWORD value = 0;
    ReadProcessMemory(process, reinterpret_cast<void*>(address), &value, sizeof value, nullptr);
    return value;
}

std::string ReadText(HANDLE process, DWORD address) {
    char text[MAX_PATH] = {};
    if (address != 0) ReadProcessMemory(process, reinterpret_cast<void*>(address), text, sizeof text - 1, nullptr);
    return text;
}

// Carries the debugged run on until its next event; false when none came in time.
bool NextEvent(DEBUG_EVENT& event) {
    if (!WaitForDebugEvent(&event, RemainingMilliseconds())) return false;
    if (event.dwDebugEventCode == CREATE_PROCESS_DEBUG_EVENT) CloseHandle(event.u.CreateProcessInfo.hFile);
    if (event.dwDebugEventCode == LOAD_DLL_DEBUG_EVENT) CloseHandle(event.u.LoadDll.hFile);
    return true;
}

void Continue(const DEBUG_EVENT& event, DWORD status) {
    ContinueDebugEvent(event.dwProcessId, event.dwThreadId, status);
}

// Lets the debugged run go on until it stops on a breakpoint at `address` (on any
// breakpoint when 0) and leaves it stopped there, in `event`. The run's other
// exceptions are its own to handle. False when it ended or did not get there in time.
bool RunUntilBreakpoint(DEBUG_EVENT& event, DWORD address) {
    while (NextEvent(event)) {
        if (event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT) return false;
        if (event.dwDebugEventCode != EXCEPTION_DEBUG_EVENT) {
            Continue(event, DBG_CONTINUE);
            continue;
        }
        const EXCEPTION_RECORD& record = event.u.Exception.ExceptionRecord;
        if (record.ExceptionCode == EXCEPTION_BREAKPOINT &&
            (address == 0 || reinterpret_cast<DWORD>(record.ExceptionAddress) == address)) {
            return true;
        }
        Continue(event, DBG_EXCEPTION_NOT_HANDLED);
    }
    return false;
}

// Runs the first run up to the return from its CreateMutexA call and leaves it
// stopped there, in `event`. The program's code runs on its one thread.
bool HoldAfterMutex(const PROCESS_INFORMATION& first, DEBUG_EVENT& event) {
    // The system's libraries are in place, where they are in this process, once
    // the loader has stopped on its own breakpoint.
    if (!RunUntilBreakpoint(event, 0)) return false;
    const DWORD createMutex =
        reinterpret_cast<DWORD>(GetProcAddress(GetModuleHandleA("kernel32.dll"), "CreateMutexA"));
    Breakpoint atCall(first.hProcess, createMutex);
    if (!atCall.Place()) return false;
    Continue(event, DBG_CONTINUE);
    if (!RunUntilBreakpoint(event, createMutex)) return false;

    // CreateMutexA(attributes, initialOwner, name), its return address on top.
    CONTEXT context{};
    context.ContextFlags = CONTEXT_CONTROL;
    if (!GetThreadContext(first.hThread, &context)) return false;
    std::printf("first run held after creating the mutex %s\n",
                ReadText(first.hProcess, ReadDword(first.hProcess, context.Esp + 12)).c_str());
    Breakpoint atReturn(first.hProcess, ReadDword(first.hProcess, context.Esp));
    if (!atCall.Remove(first.hThread) || !atReturn.Place()) return false;
    Continue(event, DBG_CONTINUE);
    return RunUntilBreakpoint(event, atReturn.Address()) && atReturn.Remove(first.hThread);
}

// Lets the first run, stopped in `event`, go on to its end.
bool RunToEnd(DEBUG_EVENT& event) {
    Continue(event, DBG_CONTINUE);
    while (NextEvent(event)) {
        const bool ended = event.dwDebugEventCode == EXIT_PROCESS_DEBUG_EVENT;
        Continue(event, event.dwDebugEventCode == EXCEPTION_DEBUG_EVENT ? DBG_EXCEPTION_NOT_HANDLED : DBG_CONTINUE);
        if (ended) return true;
    }
    return false;
}

bool Start(const char* program, DWORD flags, PROCESS_INFORMATION& run) {
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    return CreateProcessA(program, nullptr, nullptr, nullptr, FALSE, flags, nullptr, nullptr, &startup, &run) != 0;
}

int Fail(const char* what, const PROCESS_INFORMATION* runs, int count) {
    std::printf("%s (system error %lu)\n", what, GetLastError());
    for (int i = 0; i < count; ++i) TerminateProcess(runs[i].hProcess, 1);
    std::fflush(stdout);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) return 2;
    const char* program = argv[1];
    const std::string folder = argv[2];
    deadline = GetTickCount() + kWaitMilliseconds;
    PROCESS_INFORMATION runs[2] = {};

    if (!Start(program, DEBUG_ONLY_THIS_PROCESS, runs[0])) return Fail("cannot start the first run", runs, 0);
    DEBUG_EVENT held{};
    if (!HoldAfterMutex(runs[0], held)) return Fail("the first run was not held after creating a mutex", runs, 1);

    const std::string before = FolderState(folder);
    if (!Start(program, 0, runs[1])) return Fail("cannot start the second run", runs, 1);
    if (WaitForSingleObject(runs[1].hProcess, RemainingMilliseconds()) != WAIT_OBJECT_0) {
        return Fail("the second run did not end while the first was held", runs, 2);
    }
    std::printf("%s %s by the second run\n", folder.c_str(), FolderState(folder) == before ? "unchanged" : "changed");

    if (!RunToEnd(held) || WaitForSingleObject(runs[0].hProcess, RemainingMilliseconds()) != WAIT_OBJECT_0) {
        return Fail("the first run did not end", runs, 2);
    }
    DWORD exitCodes[2] = {};
    for (int i = 0; i < 2; ++i) GetExitCodeProcess(runs[i].hProcess, &exitCodes[i]);
    std::printf("exit codes %lu %lu\nSetup.exe processes %d\n", exitCodes[0], exitCodes[1],
                CountProcessesNamed("Setup.exe"));
    std::fflush(stdout);
    return 0;
}
