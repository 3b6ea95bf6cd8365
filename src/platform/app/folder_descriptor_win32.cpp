#include "platform/app/folder_descriptor_win32.h"

namespace platform {

namespace {

constexpr std::size_t kUsualDescriptorSize = 1024;  // a folder's owner and a few dozen entries

}  // namespace

FolderDescriptorReader::FolderDescriptorReader() {
    // The service account that owns the system's own folders (C:\, C:\Windows),
    // which has no well-known SID type of its own.
    SID_IDENTIFIER_AUTHORITY ntAuthority = SECURITY_NT_AUTHORITY;
    if (!AllocateAndInitializeSid(&ntAuthority, 6, SECURITY_SERVICE_ID_BASE_RID, 956008885, 3418522649, 1831038044,
                                  1850803248, 227952829, 0, 0, &trustedInstaller_)) {
        trustedInstaller_ = nullptr;
    }
}

FolderDescriptorReader::~FolderDescriptorReader() {
    if (trustedInstaller_ != nullptr) FreeSid(trustedInstaller_);
}

Trustee FolderDescriptorReader::TrusteeOf(PSID sid) const {
    if (user_ != nullptr && EqualSid(sid, user_)) return Trustee::CurrentUser;
    if (IsWellKnownSid(sid, WinLocalSystemSid)) return Trustee::LocalSystem;
    if (IsWellKnownSid(sid, WinBuiltinAdministratorsSid)) return Trustee::Administrators;
    if (trustedInstaller_ != nullptr && EqualSid(sid, trustedInstaller_)) return Trustee::TrustedInstaller;
    if (IsWellKnownSid(sid, WinCreatorOwnerSid)) return Trustee::CreatorOwner;
    return Trustee::Other;
}

FolderOwner FolderDescriptorReader::OwnerKind(PSID owner) const {
    if (owner == nullptr) return FolderOwner::Unknown;
    switch (TrusteeOf(owner)) {
        case Trustee::CurrentUser: return FolderOwner::CurrentUser;
        case Trustee::Administrators: return FolderOwner::Administrators;
        case Trustee::LocalSystem: return FolderOwner::LocalSystem;
        case Trustee::TrustedInstaller: return FolderOwner::TrustedInstaller;
        default: return FolderOwner::OtherAccount;
    }
}

// Allowing entries of the callback kind have the plain layout; object entries are not read.
std::vector<AccessEntry> FolderDescriptorReader::EntriesOf(const ACL& list) const {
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
        const bool inheritOnly = (header->AceFlags & INHERIT_ONLY_ACE) != 0;
        switch (header->AceType) {
            case ACCESS_ALLOWED_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_ACE_TYPE:
                entries.push_back({AccessEntry::Kind::Allow, TrusteeOf(sid), allowed->Mask, inheritOnly});
                break;
            case ACCESS_ALLOWED_OBJECT_ACE_TYPE:
            case ACCESS_ALLOWED_CALLBACK_OBJECT_ACE_TYPE:
                entries.push_back({AccessEntry::Kind::AllowUnread, Trustee::Other, 0, inheritOnly});
                break;
            default:
                break;  // denying, auditing and label entries grant nothing
        }
    }
    return entries;
}

FolderDescriptor FolderDescriptorReader::Read(HANDLE folder) const {
    FolderDescriptor read;
    constexpr SECURITY_INFORMATION kParts = OWNER_SECURITY_INFORMATION | DACL_SECURITY_INFORMATION;
    // One query for a descriptor of usual size (GetSecurityInfo asks twice, for the
    // size and then the bytes); a larger one is asked for again in a buffer of the
    // size the first answer gives.
    std::string descriptor(kUsualDescriptorSize, '\0');
    DWORD needed = 0;
    BOOL answered = GetKernelObjectSecurity(folder, kParts, descriptor.data(), static_cast<DWORD>(descriptor.size()),
                                            &needed);
    if (!answered && GetLastError() == ERROR_INSUFFICIENT_BUFFER && needed > descriptor.size()) {
        descriptor.resize(needed);
        answered = GetKernelObjectSecurity(folder, kParts, descriptor.data(), needed, &needed);
    }
    PSID owner = nullptr;
    BOOL ownerDefaulted = FALSE;
    BOOL listPresent = FALSE;
    PACL list = nullptr;
    BOOL listDefaulted = FALSE;
    if (!answered || !GetSecurityDescriptorOwner(descriptor.data(), &owner, &ownerDefaulted) ||
        !GetSecurityDescriptorDacl(descriptor.data(), &listPresent, &list, &listDefaulted)) {
        return read;
    }
    // A descriptor without an access list, or with a null one, lets everybody do everything.
    if (!listPresent) list = nullptr;
    read.read = true;
    read.owner = OwnerKind(owner);
    read.hasAccessList = list != nullptr;
    if (list != nullptr) read.entries = EntriesOf(*list);
    return read;
}

bool ReadAttributes(HANDLE entry, DWORD& attributes) {
    // The attributes alone: GetFileInformationByHandle also asks for the volume's
    // serial number, which some systems (Wine) fetch from another process.
    FILE_ATTRIBUTE_TAG_INFO information{};
    if (!GetFileInformationByHandleEx(entry, FileAttributeTagInfo, &information, sizeof information)) return false;
    attributes = information.FileAttributes;
    return true;
}

EntryKind DescribeEntry(HANDLE entry, const std::string& path) {
    EntryKind kind{false, false};
    DWORD attributes = 0;
    if (ReadAttributes(entry, attributes)) {
        kind.link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
        kind.folder = (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    }
    // Some systems (Wine) open the target of a symbolic link even when asked for
    // the link itself; the entry at the path still shows it as a link.
    const DWORD atPath = GetFileAttributesA(path.c_str());
    if (atPath != INVALID_FILE_ATTRIBUTES && (atPath & FILE_ATTRIBUTE_REPARSE_POINT) != 0) kind.link = true;
    return kind;
}

}  // namespace platform
