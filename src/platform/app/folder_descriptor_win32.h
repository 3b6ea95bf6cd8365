#pragma once
// A folder's owner and access list, read on an open handle and put in the terms
// of folder_rights.h, for the judgements of the staging folder and of the
// folders on its way.

#include <windows.h>

#include <string>
#include <vector>

#include "platform/app/folder_rights.h"
#include "platform/app/folder_security.h"

namespace platform {

struct FolderDescriptor {
    bool read = false;           // false: the system gave neither owner nor list
    FolderOwner owner = FolderOwner::Unknown;
    bool hasAccessList = false;  // false: everybody may do everything
    std::vector<AccessEntry> entries;
};

// `folder` must be open with READ_CONTROL.
FolderDescriptor ReadFolderDescriptor(HANDLE folder);

// What the entry opened as itself (FILE_FLAG_OPEN_REPARSE_POINT) at `path` is.
struct EntryKind {
    bool folder;  // false also when the system does not say
    bool link;    // a junction or symbolic link
};
EntryKind DescribeEntry(HANDLE entry, const std::string& path);

}  // namespace platform
