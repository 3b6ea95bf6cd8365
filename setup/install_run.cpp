/*
 * Works through the plan's steps in order and logs the outcome of each. InstallOne does the file
 * work and signals failure by exception; RunInstall turns that into a StepFailure in its result,
 * while folder and log errors pass to the caller.
 */
#include "install_run.h"

#include <cstdint>
#include <exception>
#include <optional>
#include <string>

#include "hzl_expand.h"
#include "install_log.h"
#include "setup_error.h"
#include "setup_files.h"

namespace setup {
namespace {

struct StepSizes {
    std::int64_t stagedBytes;
    std::int64_t installedBytes;
};

StepSizes InstallOne(const InstallStep& step) {
    if (step.action == InstallAction::Copy) {
        const std::int64_t copied = CopyWholeFile(step.sourcePath, step.targetPath);
        return {copied, copied};
    }
    // A message names one of the two paths in a line of fixed words.
    std::string message(step.sourcePath.size() + step.targetPath.size() + 256, '\0');
    // The buffer starts as all NULs, so c_str() drops its unused tail from the message.
    if (hzl_expand_file(step.sourcePath.c_str(), step.targetPath.c_str(), message.data(), message.size()) !=
        HZL_EXPAND_OK)
        throw ESetupError(message.c_str());
    return {FileSizeOf(step.sourcePath), FileSizeOf(step.targetPath)};
}

}  // namespace

InstallResult RunInstall(const InstallPlan& plan, CreateFolderRoutine createFolder) {
    // Outermost folder first, because createFolder needs an existing parent.
    for (const std::string& folder : plan.foldersToCreate) {
        if (!createFolder(folder)) throw ESetupError("Cannot create the folder " + folder + ".");
    }
    InstallLog log(plan.logPath);
    log.Write(LogHeader(plan));

    InstallResult result;
    for (const InstallStep& step : plan.steps) {
        // Still empty after the try means the step failed. Logging stays outside the try, so a log
        // error isn't taken for a step's failure.
        std::optional<StepSizes> sizes;
        try {
            sizes = InstallOne(step);
        } catch (const std::exception& failure) {
            result.failure = StepFailure{step, failure.what()};
        }
        if (!sizes) {
            log.Write(StepFailedLine(step, result.failure->message));
            break;
        }
        log.Write(StepDoneLine(step, sizes->stagedBytes, sizes->installedBytes));
        // A failure at the third step breaks out before this, leaving 2.
        ++result.filesInstalled;
    }
    log.Write(ResultLine(!result.failure, result.filesInstalled, plan.steps.size()));
    log.Close();
    return result;
}

}  // namespace setup
