#include "platform/app/folder_security.h"

#include <windows.h>
#include <aclapi.h>

#include <vector>

#include "platform/app/folder_rights.h"
#include "platform/app/process_token_win32.h"

namespace platform {

namespace {

Trustee TrusteeOf(PSID sid, PSID user) {
    if (user != nullptr && EqualSid(sid, user)) return Trustee::CurrentUser;
    if (IsWellKnownSid(sid, WinLocalSystemSid)) return Trustee::LocalSystem;
    if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) return Trustee::Administrators;
    if (IsWellKnownSid(sid, WinCreatorOwnerSid)) return Trustee::CreatorOwner;
    return Trustee::Other;
}

FolderOwner OwnerKind(PSID owner, PSID user) {
    if (owner == nullptr) return FolderOwner::Unknown;
    switch (TrusteeOf(owner, user)) {
        case Trustee::CurrentUser: return FolderOwner::CurrentUser;
        case Trustee::Administrators: return FolderOwner::Administrators;
        case Trustee::LocalSystem: return FolderOwner::LocalSystem;
        default: return FolderOwner::OtherAccount;
    }
}

// The entries of an access list as the rules read them. Allowing entries of the
// callback kind have the plain layout; object entries are not read.
std::vector<AccessEntry> EntriesOf(const ACL& list, PSID user) {
    std::vector<AccessEntry> entries;
    for (DWORD i = 0; i < list.AceCount; ++i) {
        void* ace = nullptr;
        if (!GetAce(const_cast<ACL*>(&list), i, &ace)) {
            entries.push_back({AccessEntry::Kind::AllowUnread, Trustee::Other, 0});
            continue;
        }
        const auto* const header = static_cast<const ACE_HEADER*>(ace);
        const auto* const allowed = static_cast<const ACCESS_ALLOWED_ACE*>(ace);
        const auto sid = reinterpret_cast<PSID>(const_cast<DWORD*>(&allowed->SidStart));
        switch (header->AceType) {
            case ACCESS_ALLOWED_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
                entries.push_back({AccessEntry::Kind::Allow, TrusteeOf(sid, user), allowed->Mask});
                break;
            case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
                entries.push_back({AccessEntry::Kind::AllowUnread, Trustee::Other, 0});
                break;
            default:
                break;  // denying, auditing and label entries grant nothing
        }
    }
    return entries;
}

// Owner and rights of the held folder, read on its handle.
void ReadSecurity(HANDLE folder, FolderState& state) {
    PSID owner = nullptr;
    PACL list = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    if (GetSecurityInfo(folder, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION, &owner,
                        nullptr, &list, nullptr, &descriptor) != ERROR_SUCCESS) {
        return;  // owner unknown, and refused for it
    }
    const CurrentUser user;
    state.owner = OwnerKind(owner, user.Sid());
    const std::vector<AccessEntry> entries =
        list != nullptr ? EntriesOf(*list, user.Sid()) : std::vector<AccessEntry>{};
    state.othersMayChange = LetsOthersChangeEntries(list != nullptr, entries);
    LocalFree(descriptor);
}

}  // namespace

FolderState HoldFolder(const std::string& path) {
    FolderState state{true, false, true, FolderOwner::Unknown, true};
    // Never closed: the system closes it when the process ends, however it ends.
    const HANDLE folder = CreateFileA(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        // Something that denies being opened is refused, its owner unknown. Any
        // other failure (nothing there, an unreachable share) leaves nothing to
        // judge or hold; the first write into the folder then fails and says so.
        state.exists = OpenFailureHidesAnEntry(GetLastError());
        return state;
    }
    BY_HANDLE_FILE_INFORMATION information{};
    if (GetFileInformationByHandle(folder, &information)) {
        state.reparsePoint = (information.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        state.folder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    } else {
        state.folder = false;
    }
    // Some systems (Wine) open the target of a symbolic link even when asked for
    // the link itself; the entry at the path still shows it as a link.
    const DWORD atPath = GetFileAttributesA(path.c_str());
    if (atPath != INVALID_FILE_ATTRIBUTES && (atPath & FILE_ATTRIBUTE_REPARSE_POINT) != 0) state.reparsePoint = true;
    ReadSecurity(folder, state);
    return state;
}

}  // namespace platform
