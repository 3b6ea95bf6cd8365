// start_together PROGRAM: starts PROGRAM twice at the same moment, as a double
// click given twice would, and reports what came of it on standard output:
//   exit codes A B
//   Setup.exe processes N
// Both processes are created suspended and then resumed one right after the
// other, so that neither has run a single instruction before the other exists.
// N counts the processes named Setup.exe once both have ended (the sample setup
// waits for its box to be answered, so every one started is still there).

#include <windows.h>
#include <tlhelp32.h>

#include <cstdio>

namespace {

constexpr DWORD kWaitMilliseconds = 180000;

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

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 2;
    PROCESS_INFORMATION started[2] = {};
    for (PROCESS_INFORMATION& process : started) {
        STARTUPINFOA startup{};
        startup.cb = sizeof startup;
        if (!CreateProcessA(argv[1], nullptr, nullptr, nullptr, FALSE, CREATE_SUSPENDED, nullptr, nullptr,
                            &startup, &process)) {
            std::printf("cannot start %s (system error %lu)\n", argv[1], GetLastError());
            return 1;
        }
    }
    for (const PROCESS_INFORMATION& process : started) ResumeThread(process.hThread);

    const HANDLE processes[2] = {started[0].hProcess, started[1].hProcess};
    if (WaitForMultipleObjects(2, processes, TRUE, kWaitMilliseconds) != WAIT_OBJECT_0) {
        std::printf("the two runs did not end\n");
        return 1;
    }
    DWORD exitCodes[2] = {};
    for (int i = 0; i < 2; ++i) GetExitCodeProcess(processes[i], &exitCodes[i]);
    std::printf("exit codes %lu %lu\nSetup.exe processes %d\n", exitCodes[0], exitCodes[1],
                CountProcessesNamed("Setup.exe"));
    std::fflush(stdout);
    return 0;
}
