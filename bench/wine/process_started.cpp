// process_started NAME: prints when the newest running process whose image is
// NAME ("Setup.exe") was created, in seconds since 1970 with microseconds, the
// clock a Unix shell's $EPOCHREALTIME reads. bench-run.sh runs it while the
// started setup program still shows its box, to time a run up to that start.
#include <windows.h>
#include <tlhelp32.h>

#include <cstdint>
#include <cstdio>

namespace {

constexpr std::uint64_t kTicksPerSecond = 10000000;          // FILETIME counts 100 ns
constexpr std::uint64_t kTicksFrom1601To1970 = 116444736000000000;

std::uint64_t TicksOf(const FILETIME& time) {
    return (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime;
}

// The creation time of process `id`; 0 when it cannot be read (it has ended).
std::uint64_t CreationTicks(DWORD id) {
    const HANDLE process = OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, id);
    if (process == nullptr) return 0;
    FILETIME created{}, exited{}, kernel{}, user{};
    const bool read = GetProcessTimes(process, &created, &exited, &kernel, &user) != 0;
    CloseHandle(process);
    return read ? TicksOf(created) : 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: process_started NAME\n");
        return 2;
    }
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        std::fprintf(stderr, "process_started: the processes cannot be listed (system error %lu)\n", GetLastError());
        return 1;
    }
    PROCESSENTRY32 entry{};
    entry.dwSize = sizeof entry;
    std::uint64_t newest = 0;
    for (BOOL more = Process32First(snapshot, &entry); more; more = Process32Next(snapshot, &entry)) {
        if (lstrcmpiA(entry.szExeFile, argv[1]) != 0) continue;
        const std::uint64_t created = CreationTicks(entry.th32ProcessID);
        if (created > newest) newest = created;
    }
    CloseHandle(snapshot);
    if (newest <= kTicksFrom1601To1970) {
        std::fprintf(stderr, "process_started: no running process %s shows its creation time\n", argv[1]);
        return 1;
    }
    const std::uint64_t sinceEpoch = newest - kTicksFrom1601To1970;
    std::printf("%llu.%06llu\n", static_cast<unsigned long long>(sinceEpoch / kTicksPerSecond),
                static_cast<unsigned long long>(sinceEpoch % kTicksPerSecond / 10));
    return 0;
}
