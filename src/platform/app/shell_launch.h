#pragma once
// The shell's launch of a document or program.
//
// ShellExecuteFile hands its six arguments to ShellExecuteA unchanged. The result
// is the shell's: a value greater than 32 means it started the program; 32 or
// less is the reason it did not (the shell's error codes, see
// ShellLaunchFailureReason).

#include <cstdint>

namespace platform {

std::intptr_t ShellExecuteFile(void* ownerWindow, const char* verb, const char* file,
                           const char* parameters, const char* directory, int showCommand);

// SW_SHOW, the plain "show" command: the window is activated and shown at its
// current size and position (SW_SHOWNORMAL, 1, would also restore it).
inline constexpr int kShow = 5;

// The reason behind a result of 32 or less, in words, e.g. "the file was not found".
const char* ShellLaunchFailureReason(std::intptr_t result);

}  // namespace platform
