/*
 * Runs the whole setup and turns its end into a title and a text to show. RunSetup reads and
 * parses the list, makes the plan and runs it, with each stage working on the result of the one
 * before. Exceptions derived from std::exception are caught here and become a failed outcome,
 * while a failed step arrives as part of the install result.
 */
#include "setup_run.h"

#include <exception>

#include "install_plan.h"
#include "setup_error.h"
#include "setup_files.h"
#include "setup_list.h"
#include "setup_paths.h"

namespace setup {
namespace {

constexpr const char* kGenericTitle = "Vendra Setup";

std::string TitleFor(const std::string& productName) { return productName + " Setup"; }

SetupOutcome Succeeded(const InstallPlan& plan) {
    return {true, TitleFor(plan.productName),
            plan.productName + " " + plan.version + " has been installed in the folder\n" + plan.installFolder};
}

// Can point to the log, because RunInstall creates it before the first step.
SetupOutcome StepFailed(const InstallPlan& plan, const StepFailure& failure) {
    return {false, TitleFor(plan.productName),
            "Setup could not install " + failure.step.installedName + " (from " + failure.step.stagedName +
                ").\n\n" + failure.message + "\n\nThe install log is " + plan.logPath};
}

SetupOutcome Failed(const std::string& title, const std::string& what, const std::string& message) {
    return {false, title, "Setup could not install " + what + ".\n\n" + message};
}

}  // namespace

SetupOutcome RunSetup(const SetupEnvironment& environment) {
    // General wording for failures before the list is parsed; after that both variables take the
    // product's name, and the handler uses whatever they hold.
    std::string title = kGenericTitle;
    std::string what = "the product";
    try {
        // JoinPath leaves out an empty folder, so without this check the install would go to a
        // path relative to the current folder.
        if (environment.localAppData.empty()) {
            throw ESetupError("The system did not tell the local application data folder.");
        }
        const std::string listPath = JoinPath(environment.stagingFolder, SetupListName, environment.separator);
        const SetupList list = ParseSetupList(ReadWholeFile(listPath), listPath);
        title = TitleFor(list.productName);
        what = list.productName;
        const InstallPlan plan =
            MakeInstallPlan(list, environment.stagingFolder, environment.localAppData, environment.separator);
        const InstallResult result = RunInstall(plan, environment.createFolder);
        return result.failure ? StepFailed(plan, *result.failure) : Succeeded(plan);
    } catch (const std::exception& failure) {
        return Failed(title, what, failure.what());
    }
}

}  // namespace setup
