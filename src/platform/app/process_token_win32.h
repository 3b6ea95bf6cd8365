#pragma once
// The process's own token: its user. Whether it runs elevated: token_elevation.h.

#include <windows.h>

namespace platform {

// The SID of the user of the process's token, read on the first call and kept
// until the process ends (a process's user never changes): the session's
// namespace, the folders on the way and the staging folder all ask for it.
// nullptr when the token cannot be read.
PSID CurrentUserSid();

}  // namespace platform
