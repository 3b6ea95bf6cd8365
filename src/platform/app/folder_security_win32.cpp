#include "platform/app/folder_security.h"

#include <windows.h>
#include <aclapi.h>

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

    HANDLE Handle() const { return handle_; }

private:
    HANDLE handle_ = nullptr;
};

bool IsTokenUser(PSID sid) {
    const ProcessToken token;
    alignas(TOKEN_USER) unsigned char buffer[sizeof(TOKEN_USER) + SECURITY_MAX_SID_SIZE];
    DWORD size = 0;
    if (token.Handle() == nullptr ||
        !GetTokenInformation(token.Handle(), TokenUser, buffer, sizeof buffer, &size)) {
        return false;
    }
    return EqualSid(reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid, sid) != 0;
}

FolderOwner OwnerOf(const std::string& path) {
    PSID owner = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetNamedSecurityInfoA(path.c_str(), SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr,
                              nullptr, &descriptor) != ERROR_SUCCESS) {
        return FolderOwner::Unknown;
    }
    FolderOwner kind = FolderOwner::OtherAccount;
    if (owner == nullptr) kind = FolderOwner::Unknown;
    else if (IsTokenUser(owner)) kind = FolderOwner::CurrentUser;
    else if (IsWellKnownSid(owner, WinBuiltinAdministratorsSid)) kind = FolderOwner::Administrators;
    else if (IsWellKnownSid(owner, WinLocalSystemSid)) kind = FolderOwner::LocalSystem;
    LocalFree(descriptor);
    return kind;
}

}  // namespace

FolderState InspectFolder(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Something is there that hides its attributes: it is judged by its owner, if
        // that can be read. Any other failure (nothing there, an unreachable share)
        // leaves the folder to be created, which then shows in the first write.
        const DWORD error = GetLastError();
        const bool hidden = error == ERROR_ACCESS_DENIED || error == ERROR_SHARING_VIOLATION;
        return {hidden, false, hidden ? OwnerOf(path) : FolderOwner::Unknown};
    }
    return {true, (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0, OwnerOf(path)};
}

bool RunIsElevated() {
    const ProcessToken token;
    TOKEN_ELEVATION elevation{};
    DWORD size = 0;
    return token.Handle() != nullptr &&
           GetTokenInformation(token.Handle(), TokenElevation, &elevation, sizeof elevation, &size) &&
           elevation.TokenIsElevated != 0;
}

}  // namespace platform
