// start_together PROGRAM FOLDER FUNCTION [SECOND]: starts PROGRAM twice (or
// PROGRAM, then SECOND) so that the second start happens while the first run
// certainly still runs, as a double click given twice does on a slow machine,
// and reports what came of it on standard output:
//   first run held at FUNCTION
//   FOLDER unchanged by the second run   (or: FOLDER changed by the second run)
//   exit codes A B
//   Setup.exe processes N
// Merely starting both at once leaves the overlap to the scheduler: under Wine a
// process loads its libraries after it is resumed, and on a busy machine the
// first run may be over before the second reaches its first step. So the first
// run is started under this program as its debugger and held at the entry of its
// first call of kernel32's FUNCTION (late in its run, so that a mutex it made and
// let go of early would no longer keep the second run out); the second run is
// started and waited for while the first is held there, then the first goes on to
// its end. FOLDER (the staging folder) is compared before and after the second
// run: the first run, being held, cannot change it.
// N counts the processes named Setup.exe once both have ended (the sample setup
// waits for its box to be answered, so every one started is still there).

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>
#include <string>

#include "debugged_run.h"

namespace {

using namespace debugged_run;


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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4 && argc != 5) return 2;
    const char* program = argv[1];
    const char* second = argc == 5 ? argv[4] : program;
    const std::string folder = argv[2];
    const char* function = argv[3];
    SetDeadline(kHelperWaitMilliseconds);
    PROCESS_INFORMATION runs[2] = {};

    if (!Start(program, DEBUG_ONLY_THIS_PROCESS, runs[0])) return Fail("cannot start the first run", runs, 0);
    HeldCall first;
    if (!HoldAtCall(runs[0], function, "", first)) return Fail("the first run was not held", runs, 1);
    std::printf("first run held at %s\n", function);

    const std::string before = FolderState(folder);
    if (!Start(second, 0, runs[1])) return Fail("cannot start the second run", runs, 1);
    if (WaitForSingleObject(runs[1].hProcess, RemainingMilliseconds()) != WAIT_OBJECT_0) {
        return Fail("the second run did not end while the first was held", runs, 2);
    }
    std::printf("%s %s by the second run\n", folder.c_str(), FolderState(folder) == before ? "unchanged" : "changed");

    if (!RunToEnd(first.event) || WaitForSingleObject(runs[0].hProcess, RemainingMilliseconds()) != WAIT_OBJECT_0) {
        return Fail("the first run did not end", runs, 2);
    }
    DWORD exitCodes[2] = {};
    for (int i = 0; i < 2; ++i) GetExitCodeProcess(runs[i].hProcess, &exitCodes[i]);
    std::printf("exit codes %lu %lu\nSetup.exe processes %d\n", exitCodes[0], exitCodes[1],
                CountProcessesNamed("Setup.exe"));
    std::fflush(stdout);
    return 0;
}
