/*
 * Forwards a launch to the shell's ANSI call, so paths must be in the ANSI code page.
 */
#include "platform/app/shell_launch.h"

#include <windows.h>
#include <shellapi.h>

namespace platform {

std::intptr_t ShellExecuteFile(void* ownerWindow, const char* verb, const char* file,
                           const char* parameters, const char* directory, int showCommand) {
    // The returned HINSTANCE is only a number in pointer form, cast so callers can compare it with
    // 32.
    return reinterpret_cast<std::intptr_t>(ShellExecuteA(static_cast<HWND>(ownerWindow), verb, file,
                                                         parameters, directory, showCommand));
}

}  // namespace platform
