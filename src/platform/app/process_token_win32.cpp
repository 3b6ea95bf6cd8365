/*
 * Answers questions about the process's token through a handle that is open only while a question
 * is asked. CurrentUser and TokenIsElevated each open their own, so they share no state.
 */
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

}  // namespace

CurrentUser::CurrentUser() {
    // The temporary token closes after this query; the SID lies in buffer_, where sid_ points, so
    // it must not outlive this object.
    if (ProcessToken().Query(TokenUser, buffer_, sizeof buffer_)) {
        sid_ = reinterpret_cast<TOKEN_USER*>(buffer_)->User.Sid;
    }
}

static_assert(sizeof(TokenElevationAnswer) == sizeof(TOKEN_ELEVATION), "the answer's layout is the system's");

bool TokenIsElevated() {
    const ProcessToken token;
    return IsElevatedToken([&](void* information, std::uint32_t size) {
        return token.Query(TokenElevation, information, size);
    });
}

}  // namespace platform
