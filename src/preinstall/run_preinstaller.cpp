#include "preinstall/run_preinstaller.h"

#include <cstdint>

#include "compress/expand.h"
#include "platform/app/application.h"
#include "platform/app/file_stream.h"
#include "platform/app/held_folder.h"
#include "platform/app/session_mutex.h"
#include "platform/app/shell_launch.h"
#include "platform/file_io.h"
#include "preinstall/extract_resource.h"
#include "preinstall/paths.h"
#include "preinstall/payload_table.h"
#include "preinstall/preinstall_error.h"
#include "preinstall/staging_folder.h"

namespace preinstall {

const char* ProductTag = nullptr;
std::string StagingFolder;
std::string LaunchPath;

namespace {

constexpr char kResourceType[] = "FILE";
constexpr char kPackedSetupName[] = "Setup.ex_";
constexpr char kSetupName[] = "Setup.exe";
constexpr std::intptr_t kHighestShellFailure = 32;
// One pre-installer of this product at a time among the user's programs.
constexpr char kRunMutexPrefix[] = "PreInstaller-";

// What the report says when a part of the program is not as it was built: the
// program cannot repair itself, a new copy can.
constexpr char kDamagedPrefix[] = "The program is damaged: ";
constexpr char kDownloadAgain[] = ".\nPlease download it again.";

// The expansion's own message says why, on a line of its own.
void ExpandSetupProgram() {
    if (compress::ExpandCompressedFile() == -1) {
        std::string report = "The setup program \"" + compress::OutFileName + "\" could not be unpacked from \"" +
                             compress::InFileName + "\"";
        if (!compress::LastFailureMessage.empty()) report += "\n" + compress::LastFailureMessage;
        throw EPreInstallError(report);
    }
}

// A Setup.exe that is not the program the table records is deleted, never started.
void CheckSetupProgram(const PayloadTable& payload) {
    if (compress::WrittenDigest == payload.SetupDigest()) return;
    const bool deleted = platform::FileDelete(compress::OutFileName);
    throw EPreInstallError(std::string(kDamagedPrefix) + "the setup program \"" + compress::OutFileName +
                           "\" unpacked from \"" + compress::InFileName + "\" is not the one it was built with" +
                           (deleted ? "" : " (and it could not be deleted: do not start it)") + kDownloadAgain);
}

// By the final path of the file that was expanded, as its handle names it, so that
// the shell starts the very file in the held folder.
void LaunchSetupProgram() {
    const std::string expanded = WithTrailingBackslash(StagingFolder) + kSetupName;
    LaunchPath = platform::HeldFilePath(expanded);
    if (LaunchPath.empty()) {
        throw EPreInstallError("Cannot start \"" + expanded + "\": it is no file of the staging folder");
    }
    const std::intptr_t result = platform::ShellExecuteFile(nullptr, "open", LaunchPath.c_str(), "",
                                                            StagingFolder.c_str(), platform::kShow);
    if (result <= kHighestShellFailure) {
        throw EPreInstallError("Cannot start \"" + LaunchPath + "\": " +
                               platform::ShellLaunchFailureReason(result));
    }
}

// The program's table, checked before anything uses it. The shipped stub's table
// is empty: it is no pre-installer until hzl build has written a product's.
PayloadTable CheckedPayloadTable() {
    const PayloadTable payload(TablePlace());
    if (payload.RowCount() == 0)
        throw EPreInstallError("This program carries no payload: it is the stub that hzl build makes pre-installers from");
    return payload;
}

}  // namespace

void RunPreInstaller() {
    const PayloadTable payload = CheckedPayloadTable();
    ProductTag = payload.ProductName();

    // A second start while another pre-installer of this product runs does no harm:
    // it ends here, quietly, having touched nothing.
    if (!platform::ClaimSessionMutex(std::string(kRunMutexPrefix) + ProductTag)) return;

    platform::application.Initialize();
    platform::application.SetTitle(ProductTag);

    // The staging folder, with every missing parent, unless another account may control it.
    const std::string temp = GetTempFolder();
    StagingFolder = temp + StagingPrefix + ProductTag;
    PrepareStagingFolder(StagingFolder);

    // The payload, in table order; a failure, or a resource that is not as it was
    // built, stops the run with the earlier files written.
    for (std::uint32_t index = 0; index < payload.RowCount(); ++index) {
        const PayloadRow row = payload.Row(index);
        const std::string target = WithTrailingBackslash(StagingFolder) + row.FileName;
        if (!ExtractResourceToFile(kResourceType, row.ResourceName, target, row.Digest)) {
            throw EPreInstallError(std::string(kDamagedPrefix) + "its resource \"" + row.ResourceName +
                                   "\" for \"" + row.FileName + "\" is not as it was built" + kDownloadAgain);
        }
    }

    // The setup program is expanded from the file just written, not from its resource,
    // into a new file of this run: an earlier Setup.exe is not cut short in place.
    compress::InFileName = WithTrailingBackslash(StagingFolder) + kPackedSetupName;
    compress::OutFileName = WithTrailingBackslash(StagingFolder) + kSetupName;
    // When the old one cannot be deleted (still running), the expansion's own creation
    // fails for the same reason and the report gives it.
    platform::PutNewEmptyFile(compress::OutFileName);
    // Both files are opened only where they lie in the held folder.
    platform::ConfineFileRoutinesToHeldFolder();
    compress::KeepWrittenDigest = true;
    ExpandSetupProgram();
    CheckSetupProgram(payload);

    // Started with the staging folder as its working folder; the run does not wait for it.
    LaunchSetupProgram();

    platform::application.Run();
}

}  // namespace preinstall
