// copy_and_launch FROM TO PROGRAM: copies every file of the folder FROM into the
// folder TO, then has the shell open TO\PROGRAM with TO as its working folder,
// and ends without waiting for it. The least a pre-installer must do to start its
// setup program: bench-run.sh times it on the bytes a run wrote, as the floor the
// run's time to the setup program's start is measured against. A small program of
// the pre-installer's kind (GUI subsystem, static run-time), so that its one
// process start costs what the pre-installer's does.
#include <windows.h>
#include <shellapi.h>

#include <cstdint>
#include <cstdio>

namespace {

constexpr std::intptr_t kHighestShellFailure = 32;

// Exit codes say what failed: the floor is only a floor when all of it ran.
enum Failure { kUsage = 2, kList = 3, kCopy = 4, kLaunch = 5, kTooLong = 6 };

// "FOLDER\NAME" in `path`; false when it does not fit.
bool Join(char (&path)[MAX_PATH], const char* folder, const char* name) {
    const int length = std::snprintf(path, sizeof path, "%s\\%s", folder, name);
    return length > 0 && length < static_cast<int>(sizeof path);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) return kUsage;
    const char* const from = argv[1];
    const char* const to = argv[2];
    char source[MAX_PATH];
    char target[MAX_PATH];
    if (!Join(source, from, "*")) return kTooLong;
    WIN32_FIND_DATAA entry{};
    const HANDLE search = FindFirstFileA(source, &entry);
    if (search == INVALID_HANDLE_VALUE) return kList;
    int failure = 0;
    do {
        if ((entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
        if (!Join(source, from, entry.cFileName) || !Join(target, to, entry.cFileName)) failure = kTooLong;
        else if (!CopyFileA(source, target, FALSE)) failure = kCopy;
    } while (failure == 0 && FindNextFileA(search, &entry));
    FindClose(search);
    if (failure != 0) return failure;
    if (!Join(target, to, argv[3])) return kTooLong;
    const auto result = reinterpret_cast<std::intptr_t>(ShellExecuteA(nullptr, "open", target, "", to, SW_SHOW));
    return result > kHighestShellFailure ? 0 : kLaunch;
}
