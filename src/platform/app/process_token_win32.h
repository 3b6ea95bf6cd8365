#pragma once
// The process's own token: its user. Whether it runs elevated: token_elevation.h.

#include <windows.h>

namespace platform {

// The user of the process's token, read once by the constructor.
class CurrentUser {
public:
    CurrentUser();
    CurrentUser(const CurrentUser&) = delete;
    CurrentUser& operator=(const CurrentUser&) = delete;

    // nullptr when the token cannot be read.
    PSID Sid() const { return sid_; }

private:
    alignas(TOKEN_USER) unsigned char buffer_[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    PSID sid_ = nullptr;
};

}  // namespace platform
