#pragma once
// The staging folder: created by this run with rights only the user, the system
// account and the Administrators group hold, or, when it exists already, refused
// when another account may control it; then held for the rest of the run.
//
// The folder has a fixed name under the temporary folder, and the setup program
// is started from it. Where the temporary folder is shared between accounts
// (C:\Temp, or the system's own when a deployment tool runs the program as
// SYSTEM), another account could create the folder first, or put a link there,
// and so plant libraries beside Setup.exe, have the payload written elsewhere or
// swap Setup.exe after its expansion. The folder is judged on a handle opened
// without following links, and that handle is held until the process ends, so
// that the folder judged is the one written into.

#include <string>

namespace preinstall {

// Judges the existing folders above it first: each must belong to the user, the
// system account, the Administrators group or the TrustedInstaller service, and
// let no other account rename or replace what is in it (a link of another account
// on the way fails the first rule). Such a way is refused with EPreInstallError
// naming the folder on it and the reason, before anything is created.
// Then creates the folder with every missing parent and opens it. Refuses it with
// EPreInstallError naming it and the reason when it is a link, not a folder, its
// owner is not the current user (or, for an elevated run, the Administrators
// group or the system account), or its rights let another account add, replace
// or delete its entries. When nothing can be opened at the path (an unreachable
// share), nothing is refused: the first write into the folder fails and says so.
void PrepareStagingFolder(const std::string& folder);

}  // namespace preinstall
