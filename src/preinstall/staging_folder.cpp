#include "preinstall/staging_folder.h"

#include "platform/app/folder_security.h"
#include "platform/app/folder_way.h"
#include "platform/app/force_directories.h"
#include "platform/app/token_elevation.h"
#include "preinstall/preinstall_error.h"

namespace preinstall {

namespace {

// Why the folder must not be used, or nullptr when it may.
const char* ReasonToRefuse(const platform::FolderState& folder, bool elevated) {
    using platform::FolderOwner;
    if (folder.reparsePoint) return "it is a link (junction or symbolic link) to another place";
    if (!folder.folder) return "it is a file, not a folder";
    switch (folder.owner) {
        case FolderOwner::CurrentUser:
            break;
        case FolderOwner::Administrators:
            if (!elevated) return "it belongs to the Administrators group, and this run is not elevated";
            break;
        case FolderOwner::LocalSystem:
            if (!elevated) return "it belongs to the system account, and this run is not elevated";
            break;
        case FolderOwner::TrustedInstaller:
        case FolderOwner::OtherAccount:
            return "it belongs to another account";
        case FolderOwner::Unknown:
            return "its owner cannot be read";
    }
    if (folder.othersMayChange) return "other accounts may add, replace or delete files in it";
    return nullptr;
}

// Why a folder on the way to the staging folder must not be trusted, or nullptr
// when it may. The system's own owners are trusted here for every run: they own
// the volume's root, C:\Windows and the folder of the profiles.
const char* ReasonToRefuseOnTheWay(const platform::WayFolder& folder) {
    using platform::FolderOwner;
    switch (folder.owner) {
        case FolderOwner::CurrentUser:
        case FolderOwner::Administrators:
        case FolderOwner::LocalSystem:
        case FolderOwner::TrustedInstaller:
            break;
        case FolderOwner::OtherAccount:
            return folder.reparsePoint ? "is a link (junction or symbolic link) of another account"
                                       : "belongs to another account";
        case FolderOwner::Unknown:
            return "does not show its owner";
    }
    if (folder.othersMayReplaceEntries) return "lets other accounts rename or replace what is in it";
    return nullptr;
}

// Every existing folder above the staging folder, from the volume's root down.
void JudgeTheWay(const std::string& folder) {
    for (const platform::WayFolder& onTheWay : platform::ReadWay(folder)) {
        if (const char* reason = ReasonToRefuseOnTheWay(onTheWay)) {
            throw EPreInstallError("The staging folder \"" + folder + "\" is not used: the folder \"" +
                                   onTheWay.path + "\" on its way " + reason);
        }
    }
}

}  // namespace

void PrepareStagingFolder(const std::string& folder) {
    JudgeTheWay(folder);
    // Whether the creation worked is not examined: what is at the path is judged next.
    platform::ForceDirectories(folder, platform::NewFolderRights::Private);
    const platform::FolderState held = platform::HoldFolder(folder);
    if (!held.exists) return;
    if (const char* reason = ReasonToRefuse(held, platform::TokenIsElevated())) {
        throw EPreInstallError("The staging folder \"" + folder + "\" is not used: " + reason);
    }
}

}  // namespace preinstall
