#include "preinstall/run_preinstaller.h"

#include <cstdint>

#include "compress/expand.h"
#include "platform/app/application.h"
#include "platform/app/force_directories.h"
#include "platform/app/shell_launch.h"
#include "preinstall/extract_resource.h"
#include "preinstall/paths.h"
#include "preinstall/payload_manifest.h"
#include "preinstall/preinstall_error.h"

namespace preinstall {

std::string StagingFolder;
std::string LaunchPath;

namespace {

constexpr char kResourceType[] = "FILE";
constexpr char kPackedSetupName[] = "Setup.ex_";
constexpr char kSetupName[] = "Setup.exe";
constexpr std::intptr_t kHighestShellFailure = 32;

void ExpandSetupProgram() {
    if (compress::ExpandCompressedFile() == -1) {
        throw EPreInstallError("The setup program \"" + compress::OutFileName +
                               "\" could not be unpacked from \"" + compress::InFileName + "\"");
    }
}

void LaunchSetupProgram() {
    const std::intptr_t result = platform::ShellExecuteFile(nullptr, "open", LaunchPath.c_str(), "",
                                                            StagingFolder.c_str(), platform::kShowNormal);
    if (result <= kHighestShellFailure) {
        throw EPreInstallError("Cannot start \"" + LaunchPath + "\": " +
                               platform::ShellLaunchFailureReason(result));
    }
}

}  // namespace

void RunPreInstaller() {
    platform::application.Initialize();
    platform::application.SetTitle(ProductTag);

    // The staging folder, with every missing parent; its result shows in the first write.
    const std::string temp = GetTempFolder();
    StagingFolder = temp + StagingPrefix + ProductTag;
    platform::ForceDirectories(StagingFolder);

    // The payload, in table order; a failure stops the run with the earlier files written.
    for (const PayloadRow& row : PayloadManifest) {
        const std::string target = WithTrailingBackslash(StagingFolder) + row.FileName;
        ExtractResourceToFile(kResourceType, row.ResourceName, target);
    }

    // The setup program is expanded from the file just written, not from its resource.
    compress::InFileName = WithTrailingBackslash(StagingFolder) + kPackedSetupName;
    compress::OutFileName = WithTrailingBackslash(StagingFolder) + kSetupName;
    ExpandSetupProgram();

    // Started with the staging folder as its working folder; the run does not wait for it.
    LaunchPath = WithTrailingBackslash(StagingFolder) + kSetupName;
    LaunchSetupProgram();

    platform::application.Run();
}

}  // namespace preinstall
