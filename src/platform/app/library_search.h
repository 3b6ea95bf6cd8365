#pragma once
// Restricts the search for libraries loaded from now on to the system folder, so
// that a DLL planted beside the program (a downloads folder) is never loaded.
// Systems before Windows 8 without the update that brings the call keep their
// search. Call it before anything else may load a library.

namespace platform {

void RestrictLibrarySearchToSystemFolder();

}  // namespace platform
