#pragma once
// The held staging folder inside the Windows pieces: HoldFolder keeps its handle
// here, and the file stream and the expansion's routines check their files
// against it.

#include <windows.h>

namespace platform {

// `folder` stays open until the process ends.
void KeepHeldFolder(HANDLE folder);

// Whether the open `file` lies directly in the held folder, by the final paths of
// both handles. False when no folder is held. Where the file system cannot name
// final paths, true: the entry's own attributes are then all there is to judge.
bool LiesInHeldFolder(HANDLE file);

// Marks the open `file` (opened with DELETE access) for deletion when it is closed.
bool DeleteWhenClosed(HANDLE file);

}  // namespace platform
