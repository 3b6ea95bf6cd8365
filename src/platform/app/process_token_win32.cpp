#include "platform/app/process_token_win32.h"

#include "platform/app/token_elevation.h"

namespace platform {

namespace {

// The process's token, closed when done.
class ProcessToken {
public:
    ProcessToken() {
        // A failed open leaves nullptr, which makes Query answer false and the destructor close
        // nothing.
        if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &handle_)) handle_ = nullptr;
    }
    ~ProcessToken() {
        if (handle_ != nullptr) CloseHandle(handle_);
    }
    ProcessToken(const ProcessToken&) = delete;
    ProcessToken& operator=(const ProcessToken&) = delete;

    // Fills `information` of `size` bytes with the token's `kind`.
    bool Query(TOKEN_INFORMATION_CLASS kind, void* information, DWORD size) const {
        DWORD written = 0;
        return handle_ != nullptr && GetTokenInformation(handle_, kind, information, size, &written) != 0;
    }

private:
    HANDLE handle_ = nullptr;
};

// The user of the process's token, once read; the run is one thread.
alignas(TOKEN_USER) unsigned char tokenUser[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
bool tokenUserAsked = false;
PSID currentUserSid = nullptr;

}  // namespace

PSID CurrentUserSid() {
    if (!tokenUserAsked) {
        tokenUserAsked = true;
        if (ProcessToken().Query(TokenUser, tokenUser, sizeof tokenUser)) {
            currentUserSid = reinterpret_cast<TOKEN_USER*>(tokenUser)->User.Sid;
        }
    }
    return currentUserSid;
}

static_assert(sizeof(TokenElevationAnswer) == sizeof(TOKEN_ELEVATION), "the answer's layout is the system's");

bool TokenIsElevated() {
    const ProcessToken token;
    return IsElevatedToken([&](void* information, std::uint32_t size) {
        return token.Query(TokenElevation, information, size);
    });
}

}  // namespace platform
