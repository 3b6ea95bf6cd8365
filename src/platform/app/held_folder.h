#pragma once
// The files of the staging folder the run holds (HoldFolder): each must lie in
// that very folder, as the system names it on the file's own handle, not merely
// at a path that once led there.

#include <string>

namespace platform {

// From now on the run-time file routines (platform::fileRoutines) that the
// expansion uses open and create only files that lie in the held folder: one
// that does not (a link on the way or at the name led elsewhere) is closed, a
// created one deleted, and the open or create fails.
void ConfineFileRoutinesToHeldFolder();

// The final path of the existing file at `path`, as the system names it on the
// file's handle, in the ANSI code page (the path as given, when the code page
// cannot spell the final one); "" when it does not lie in the held folder or
// cannot be opened.
std::string HeldFilePath(const std::string& path);

}  // namespace platform
