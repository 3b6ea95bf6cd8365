/*
 * Maps a launch result to a fixed English phrase with one switch; the pre-installer puts it after
 * the path it could not start.
 */
#include "platform/app/shell_launch.h"

namespace platform {

// Call this only after finding a result of 32 or less: success is not recognised, so 42 would also
// get the default text. The phrases are literals, so the caller frees nothing.
const char* ShellLaunchFailureReason(std::intptr_t result) {
    // The shell's own codes beside the system error codes it passes on.
    switch (result) {
        case 0: return "the system is out of memory or resources";
        case 2: return "the file was not found";
        case 3: return "the path was not found";
        case 5: return "access was denied";
        case 8: return "there is not enough memory";
        case 11: return "the file is not a valid program";
        case 26: return "the file is in use by another program";
        case 27: return "the file type's association is incomplete";
        case 28: return "the request timed out";
        case 29: return "the request failed";
        case 30: return "other requests were being processed";
        case 31: return "no program is associated with the file type";
        case 32: return "a library the program needs was not found";
        default: return "the shell gave an unknown error code";
    }
}

}  // namespace platform
