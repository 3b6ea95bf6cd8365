#pragma once
// The way to the staging folder: where the temporary folder really is, and the
// folders on the way to it as the system shows them.
//
// A folder is only as safe as the way to it. Another account that may rename or
// replace a folder anywhere above the staging folder, or that owns a link on the
// way, can re-point the way after the staging folder was judged. So the
// temporary folder is first resolved on a handle to its final path (every link
// on it followed once, now), and each folder from the volume's root down to it is
// then read as itself.

#include <string>
#include <vector>

#include "platform/app/folder_security.h"

namespace platform {

// The final path of the folder `path` names, as the system resolves it on an open
// handle, in the form "C:\..." or "\\server\share\...". When the folder is
// missing, its deepest existing parent is resolved and the missing rest appended
// as given; a trailing backslash is kept. The path as given when nothing on it
// can be opened or named.
std::u16string FinalFolderPath(const std::u16string& path);

// One existing folder on the way, read on a handle opened without following a link.
struct WayFolder {
    std::string path;
    bool reparsePoint;              // a junction, symbolic link or mount point
    FolderOwner owner;
    bool othersMayReplaceEntries;   // LetsOthersReplaceEntries of its access list
};

// The folders above `folder`, from its volume's root down, as far as they exist.
// One that exists but may not be opened or read is listed with its owner Unknown.
std::vector<WayFolder> ReadWay(const std::string& folder);

}  // namespace platform
