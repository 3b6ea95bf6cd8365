#pragma once
// The whole setup run, free of Windows calls: read Setup.lst from the staging
// folder, plan the install under the local application data folder, carry it out
// and word the outcome for the user. The Windows entry (setup_win32.cpp) supplies
// the environment and shows the outcome.

#include <string>

#include "install_run.h"

namespace setup {

inline constexpr const char* SetupListName = "Setup.lst";

// Paths and texts are UTF-8.
struct SetupEnvironment {
    std::string stagingFolder;  // the working folder: Setup.lst and the staged files
    std::string localAppData;   // empty when the system could not tell it
    char separator;             // of paths: "\" on Windows
    CreateFolderRoutine createFolder;
};

struct SetupOutcome {
    bool succeeded;
    std::string title;  // of the box that tells the user
    std::string text;
};

// Never raises: every failure becomes an outcome that names what failed.
SetupOutcome RunSetup(const SetupEnvironment& environment);

}  // namespace setup
