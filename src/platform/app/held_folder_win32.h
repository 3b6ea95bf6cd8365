#pragma once
// The held staging folder inside the Windows pieces: HoldFolder keeps its handle
// here, and the file stream and the expansion's routines check their files
// against it.

#include <windows.h>

#include <string>

namespace platform {

// `folder` stays open until the process ends.
void KeepHeldFolder(HANDLE folder);

// Whether the open `file` lies directly in the held folder, by the final paths of
// both handles. False when no folder is held. Where the file system cannot name
// final paths, true: the entry's own attributes are then all there is to judge.
bool LiesInHeldFolder(HANDLE file);
// The same, with the file's final path in the DOS form, as FinalPathByHandle
// gives it, in `dosPath` ("" when the system does not name it so).
bool LiesInHeldFolder(HANDLE file, std::u16string& dosPath);

// Marks the open `file` (opened with DELETE access) for deletion when it is closed.
bool DeleteWhenClosed(HANDLE file);

}  // namespace platform
