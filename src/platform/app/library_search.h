#pragma once
// Restricts the search for libraries loaded from now on to the system folder, so
// that a DLL planted beside the program (a downloads folder) is never loaded.
// Where the system lacks SetDefaultDllDirectories (Windows Vista, and 7 without
// the update that brings it), SetDllDirectoryW(L"") at least takes the program's
// current folder out of the search; the program's own folder stays in it there.
// Call it before anything else may load a library.

namespace platform {

void RestrictLibrarySearchToSystemFolder();

}  // namespace platform
