#pragma once
// The staging folder: created with its parents when it is missing, refused when it
// exists already and another account may control it.
//
// The folder has a fixed name under the temporary folder, keeps foreign files, and
// the setup program is started from it. Where the temporary folder is shared
// between accounts (C:\Temp, or the system's own when a deployment tool runs the
// program as SYSTEM), another account could create it first and plant libraries
// beside Setup.exe or swap Setup.exe after its expansion. A folder this run creates
// gets the default security of its parent.

#include <string>

namespace preinstall {

// Refuses an existing folder with EPreInstallError naming it and the reason: a
// reparse point leads elsewhere, and the owner must be the current user or, for an
// elevated run, the Administrators group or the system account. Then creates the
// folder with every missing parent. Whether the creation worked is not examined: a
// failure shows in the first write into the folder.
void PrepareStagingFolder(const std::string& folder);

}  // namespace preinstall
