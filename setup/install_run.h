#pragma once
// Carries out an install plan: creates the install folder, then installs the
// files one by one in the order of the plan (expanding containers with the
// compress module, copying plain files) and writes the install log beside them.
//
// The first file that fails ends the install: its failure is logged and
// returned, the files installed before it stay, and none after it is touched.
// A failed file leaves no partial output (the compress module deletes a failed
// expansion's output, and a failed copy is deleted the same way).

#include <cstddef>
#include <optional>
#include <string>

#include "install_plan.h"

namespace setup {

// Creates one folder whose parent exists; true when the folder exists afterwards.
using CreateFolderRoutine = bool (*)(const std::string& path);

struct StepFailure {
    InstallStep step;
    std::string message;  // the failure's own message, e.g. the compress module's
};

struct InstallResult {
    std::size_t filesInstalled = 0;
    std::optional<StepFailure> failure;  // nothing when every file was installed
};

// Raises ESetupError when the install folder or the log cannot be made.
InstallResult RunInstall(const InstallPlan& plan, CreateFolderRoutine createFolder);

}  // namespace setup
