#pragma once
// What the system says about an existing folder that decides whether another
// account may control it: whether it is a reparse point (a junction or symbolic
// link, which can lead anywhere) and who owns it.

#include <string>

namespace platform {

enum class FolderOwner {
    CurrentUser,     // the user of the process's token
    Administrators,  // the built-in Administrators group
    LocalSystem,     // the system account
    OtherAccount,
    Unknown,         // the owner cannot be read
};

struct FolderState {
    bool exists;        // something is at the path (also when it denies reading its attributes)
    bool reparsePoint;  // only when it exists
    FolderOwner owner;  // only when it exists
};

FolderState InspectFolder(const std::string& path);

// Whether the process runs with the full rights of an administrator (elevated).
bool RunIsElevated();

}  // namespace platform
