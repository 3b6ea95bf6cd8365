#include "platform/app/process_token_win32.h"

namespace platform {

namespace {

// The process's token, closed when done.
class ProcessToken {
public:
    ProcessToken() {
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
    if (ProcessToken().Query(TokenUser, buffer_, sizeof buffer_)) {
        sid_ = reinterpret_cast<TOKEN_USER*>(buffer_)->User.Sid;
    }
}

bool TokenIsElevated() {
    TOKEN_ELEVATION elevation{};
    return ProcessToken().Query(TokenElevation, &elevation, sizeof elevation) && elevation.TokenIsElevated != 0;
}

}  // namespace platform
