#include "preinstall/staging_folder.h"

#include "platform/app/folder_security.h"
#include "platform/app/force_directories.h"
#include "preinstall/preinstall_error.h"

namespace preinstall {

namespace {

// Why an existing folder must not be used, or nullptr when it may.
const char* ReasonToRefuse(const platform::FolderState& existing, bool elevated) {
    using platform::FolderOwner;
    if (existing.reparsePoint) return "it is a link (junction or symbolic link) to another place";
    switch (existing.owner) {
        case FolderOwner::CurrentUser:
            return nullptr;
        case FolderOwner::Administrators:
            return elevated ? nullptr : "it belongs to the Administrators group, and this run is not elevated";
        case FolderOwner::LocalSystem:
            return elevated ? nullptr : "it belongs to the system account, and this run is not elevated";
        case FolderOwner::OtherAccount:
            return "it belongs to another account";
        case FolderOwner::Unknown:
            break;
    }
    return "its owner cannot be read";
}

}  // namespace

void PrepareStagingFolder(const std::string& folder) {
    const platform::FolderState existing = platform::InspectFolder(folder);
    if (existing.exists) {
        if (const char* reason = ReasonToRefuse(existing, platform::RunIsElevated())) {
            throw EPreInstallError("The staging folder \"" + folder + "\" is not used: " + reason);
        }
    }
    platform::ForceDirectories(folder);
}

}  // namespace preinstall
