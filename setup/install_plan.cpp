/*
 * Works out the folders, file paths and log path of an install as plain data, without touching the
 * disk.
 */
#include "install_plan.h"

#include "setup_paths.h"

namespace setup {

InstallPlan MakeInstallPlan(const SetupList& list, const std::string& stagingFolder,
                            const std::string& localAppData, char separator) {
    InstallPlan plan;
    plan.productName = list.productName;
    plan.version = list.version;
    std::string folder = localAppData;
    for (const std::string& part : RelativeFolderParts(list.folder)) {
        // Every turn goes one level deeper and records the result, so a parent stands before its
        // child: Vendra\Quorvel gives the path ending in Vendra, then the one ending in
        // Vendra\Quorvel. The last one is the install folder.
        folder = JoinPath(folder, part, separator);
        plan.foldersToCreate.push_back(folder);
    }
    plan.installFolder = folder;
    for (const FileEntry& file : list.files) {
        plan.steps.push_back({file.action, file.stagedName, file.installedName,
                              JoinPath(stagingFolder, file.stagedName, separator),
                              JoinPath(folder, file.installedName, separator)});
    }
    plan.logPath = JoinPath(folder, list.logName, separator);
    return plan;
}

}  // namespace setup
