// hold_at FUNCTION SUFFIX READY GO PROGRAM: runs PROGRAM under this program as its
// debugger, holds it at the entry of its first call of kernel32's FUNCTION whose
// first argument (a path) ends with SUFFIX ("" for any), creates the file READY,
// waits for the file GO (the test makes its change in between), then lets the run
// go on to its end. It reports on standard output:
//   held at FUNCTION(FIRST ARGUMENT)
//   security SDDL          (CreateDirectoryA with security attributes: what the
//                           run gives the new folder, read from its memory)
//   exit code N
// This is the racer of the staging folder's tests, made exact: another account's
// change lands between two given steps of the run, every time.

#include <windows.h>
#include <sddl.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "debugged_run.h"

namespace {

using namespace debugged_run;

constexpr DWORD kPollMilliseconds = 50;

// The size of the self-relative security descriptor at `address`: its header and
// each part its offsets point at.
std::size_t DescriptorSize(HANDLE process, DWORD address) {
    SECURITY_DESCRIPTOR_RELATIVE header{};
    if (!ReadBytes(process, address, &header, sizeof header)) return 0;
    std::size_t size = sizeof header;
    for (const DWORD sid : {header.Owner, header.Group}) {
        BYTE start[2] = {};  // revision, count of sub-authorities
        if (sid != 0 && ReadBytes(process, address + sid, start, sizeof start)) {
            size = std::max<std::size_t>(size, sid + 8 + 4 * start[1]);
        }
    }
    for (const DWORD list : {header.Dacl, header.Sacl}) {
        ACL acl{};
        if (list != 0 && ReadBytes(process, address + list, &acl, sizeof acl)) {
            size = std::max<std::size_t>(size, list + acl.AclSize);
        }
    }
    return size;
}

// The security descriptor of the SECURITY_ATTRIBUTES at `attributes` in the held
// run, as SDDL; "none" when there is none.
std::string SecurityOf(HANDLE process, DWORD attributes) {
    SECURITY_ATTRIBUTES given{};
    if (attributes == 0 || !ReadBytes(process, attributes, &given, sizeof given) ||
        given.lpSecurityDescriptor == nullptr) {
        return "none";
    }
    const auto address = reinterpret_cast<DWORD>(given.lpSecurityDescriptor);
    std::vector<BYTE> descriptor(DescriptorSize(process, address));
    if (descriptor.empty() || !ReadBytes(process, address, descriptor.data(), descriptor.size())) return "unreadable";
    char* text = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorA(
            descriptor.data(), SDDL_REVISION_1,
            OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &text, nullptr)) {
        return "unreadable";
    }
    const std::string sddl = text;
    LocalFree(text);
    return sddl;
}

bool CreateMarker(const char* path) {
    const HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    CloseHandle(file);
    return true;
}

bool WaitForMarker(const char* path) {
    while (GetFileAttributesA(path) == INVALID_FILE_ATTRIBUTES) {
        if (RemainingMilliseconds() == 0) return false;
        Sleep(kPollMilliseconds);
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 6) return 2;
    const char* function = argv[1];
    const std::string suffix = argv[2];
    const char* ready = argv[3];
    const char* go = argv[4];
    SetDeadline(kHelperWaitMilliseconds);

    PROCESS_INFORMATION run{};
    if (!Start(argv[5], DEBUG_ONLY_THIS_PROCESS, run)) return Fail("cannot start the program", &run, 0);
    HeldCall held;
    if (!HoldAtCall(run, function, suffix, held)) return Fail("the run was not held", &run, 1);
    std::printf("held at %s(%s)\n", function, held.firstArgument.c_str());
    if (std::strcmp(function, "CreateDirectoryA") == 0) {
        std::printf("security %s\n", SecurityOf(run.hProcess, held.Argument(run.hProcess, 2)).c_str());
    }
    std::fflush(stdout);
    if (!CreateMarker(ready) || !WaitForMarker(go)) return Fail("no go from the test", &run, 1);

    DWORD exitCode = 0;
    if (!RunToEnd(held.event) || WaitForSingleObject(run.hProcess, RemainingMilliseconds()) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(run.hProcess, &exitCode)) {
        return Fail("the run did not end", &run, 1);
    }
    std::printf("exit code %lu\n", exitCode);
    std::fflush(stdout);
    return 0;
}
