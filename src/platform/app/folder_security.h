#pragma once
// An existing folder, judged on a handle and held for the rest of the run: what
// the system says about it that decides whether another account may control it.
//
// HoldFolder opens the folder without following a link (a junction or symbolic
// link at the path is opened itself, where the system can) and keeps the handle
// until the process ends. The handle does not share deletion, so that while it is
// open nobody can rename, delete or replace the folder, and everything written
// into it afterwards lands in the folder that was judged. What it reports is read
// on that handle, not by the path, so it describes the very folder that is held.

#include <string>

namespace platform {

enum class FolderOwner {
    CurrentUser,       // the user of the process's token
    Administrators,    // the built-in Administrators group
    LocalSystem,       // the system account
    TrustedInstaller,  // the service that owns the system's own folders
    OtherAccount,
    Unknown,           // the owner cannot be read
};

struct FolderState {
    bool exists;            // something is at the path (also when it denies being opened)
    bool reparsePoint;      // a junction or symbolic link; only when it exists
    bool folder;            // a folder, not a file; only when it exists
    FolderOwner owner;      // only when it exists
    bool othersMayChange;   // its rights let another account add, replace or delete entries
};

FolderState HoldFolder(const std::string& path);

}  // namespace platform
