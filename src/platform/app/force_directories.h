#pragma once
// Creates a folder together with every missing parent folder.
//
// Returns true when the folder exists afterwards, false when a folder cannot be
// created (no right, a missing drive, an unreachable network share). Raises
// rtl::Exception ("cannot create the folder") only when given an empty path, or
// when it works its way up to one: a relative path whose first folder does not
// exist, and when the rights asked for cannot be built.
//
// The path is split into folders character by character in the ANSI code page,
// so that a trail byte 0x5C of a double-byte character is no separator.

#include <string>

namespace platform {

// The rights a folder gets that ForceDirectories creates.
enum class NewFolderRights {
    Inherited,  // those its parent hands on
    Private,    // full control for the user, the system account and the Administrators group,
                // nothing inherited, nobody else
};

// `rights` apply to every folder created: the one `path` names and its missing parents.
bool ForceDirectories(const std::string& path, NewFolderRights rights = NewFolderRights::Inherited);

}  // namespace platform
