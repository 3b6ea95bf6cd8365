#pragma once
// A folder's owner and access list, read on an open handle and put in the terms
// of folder_rights.h, for the judgements of the staging folder and of the
// folders on its way.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/app/folder_rights.h"
#include "platform/app/folder_security.h"
#include "platform/app/process_token_win32.h"

namespace platform {

struct FolderDescriptor {
    bool read = false;           // false: the system gave neither owner nor list
    FolderOwner owner = FolderOwner::Unknown;
    bool hasAccessList = false;  // false: everybody may do everything
    std::vector<AccessEntry> entries;
};

// Reads descriptors in terms of the accounts it tells apart (the user, the
// TrustedInstaller service), which it looks up once.
class FolderDescriptorReader {
public:
    FolderDescriptorReader();
    ~FolderDescriptorReader();
    FolderDescriptorReader(const FolderDescriptorReader&) = delete;
    FolderDescriptorReader& operator=(const FolderDescriptorReader&) = delete;

    // `folder` must be open with READ_CONTROL.
    FolderDescriptor Read(HANDLE folder) const;

private:
    Trustee TrusteeOf(PSID sid) const;
    FolderOwner OwnerKind(PSID owner) const;
    std::vector<AccessEntry> EntriesOf(const ACL& list) const;

    PSID user_ = CurrentUserSid();     // nullptr when the token cannot be read
    PSID trustedInstaller_ = nullptr;  // NT SERVICE\TrustedInstaller; nullptr when it cannot be built
};

// The attributes of the open `entry` (FILE_ATTRIBUTE_...), read on its handle;
// false when the system does not give them. `entry` must be open with
// FILE_READ_ATTRIBUTES.
bool ReadAttributes(HANDLE entry, DWORD& attributes);

// What the entry opened as itself (FILE_FLAG_OPEN_REPARSE_POINT) at `path` is.
struct EntryKind {
    bool folder;  // false also when the system does not say
    bool link;    // a junction or symbolic link
};
EntryKind DescribeEntry(HANDLE entry, const std::string& path);

}  // namespace platform
