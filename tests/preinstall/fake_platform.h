#pragma once
// A fake of the platform stand-ins, of the program's payload table and of the
// compress module's expansion, linked into the unit tests in place of the Windows ones. Every call is appended to
// `calls` as one line of text, with its arguments; the settings below choose what
// the fake answers.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/app/folder_security.h"
#include "platform/app/folder_way.h"

namespace fake {

struct Platform {
    std::vector<std::string> calls;

    bool otherRunHoldsMutex = false;               // the session mutex exists already
    std::u16string tempPath = u"C:\\Temp\\";        // what the temporary-folder query writes
    std::optional<std::uint32_t> tempResult;       // its result; unset: the path's length
    // Short forms of paths; a path not listed has none. The fake's ANSI code page
    // holds the characters up to U+00FF and nothing else.
    std::map<std::u16string, std::u16string> shortPaths;
    // Final paths of temporary folders; a path not listed is its own.
    std::map<std::u16string, std::u16string> finalPaths;
    // The existing folders on the way to the staging folder, as read.
    std::vector<platform::WayFolder> way;
    // What the staging folder's handle shows; by default the folder this run created.
    platform::FolderState stagingFolder = {true, false, true, platform::FolderOwner::CurrentUser, false};
    bool elevated = false;
    std::string missingResource;                   // the resource that is not found
    std::string damagedResource;                   // the resource whose bytes are not those built
    std::string uncreatableFile;                   // the target path that cannot be created
    bool forceDirectoriesRaises = false;           // as for a relative path
    bool forceDirectoriesFails = false;            // answers false: nothing to hold, no file can be created in it
    bool linkAtSetup = false;                      // a link stands where Setup.exe is to be expanded
    // Final paths of files in the held folder; a path not listed is its own, one
    // listed with "" lies elsewhere.
    std::map<std::string, std::string> heldFilePaths;
    std::int32_t expandResult = 1;
    std::string expandFailure;                     // the message the expansion keeps
    bool setupDamaged = false;                     // the expansion writes another Setup.exe than was built
    bool setupUndeletable = false;                 // and it cannot be deleted
    std::intptr_t shellResult = 42;               // above 32: started
};

extern Platform platform;

// The rows of the program's payload table (resource, file name), in the order
// of extraction: the sample product's, "Vendra". Each resource's bytes are its
// name, and the table records their digests.
extern const std::vector<std::pair<std::string, std::string>> tableRows;

void Reset();

}  // namespace fake
