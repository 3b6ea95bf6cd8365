#pragma once
// The install plan: every path the install works with, worked out from Setup.lst,
// the staging folder and the local application data folder before anything is
// written.

#include <string>
#include <vector>

#include "setup_list.h"

namespace setup {

struct InstallStep {
    InstallAction action;
    std::string stagedName;
    std::string installedName;
    std::string sourcePath;  // in the staging folder
    std::string targetPath;  // in the install folder
};

struct InstallPlan {
    std::string productName;
    std::string version;
    std::vector<std::string> foldersToCreate;  // from the outermost to the install folder
    std::string installFolder;
    std::vector<InstallStep> steps;            // in the order of Setup.lst
    std::string logPath;
};

// `separator` joins the paths: "\" on Windows.
InstallPlan MakeInstallPlan(const SetupList& list, const std::string& stagingFolder,
                            const std::string& localAppData, char separator);

}  // namespace setup
