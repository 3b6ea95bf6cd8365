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

#include "platform/app/folder_security.h"

namespace preinstall {

// Why an existing folder must not be used, or nullptr when it may: a reparse
// point leads elsewhere; the owner must be the current user or, for an elevated
// run, the Administrators group or the system account.
const char* ReasonToRefuse(const platform::FolderState& existing, bool elevated);

// Refuses an existing folder with EPreInstallError naming it and the reason, then
// creates the folder with every missing parent. Whether the creation worked is not
// examined: a failure shows in the first write into the folder.
void PrepareStagingFolder(const std::string& folder);

}  // namespace preinstall
