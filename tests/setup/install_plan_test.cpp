// The install plan: where every file comes from and goes to, worked out before
// anything is written.
#include <gtest/gtest.h>

#include "install_plan.h"
#include "setup_error.h"

namespace {

using setup::InstallAction;

// One entry for each action, so a plan made from this list has both kinds of step. The last number
// of an entry is its line in Setup.lst.
setup::SetupList QuorvelList(const std::string& folder) {
    return {"Quorvel", "1.0.0", folder,
            {{"Quorvel.ex_", "Quorvel.exe", InstallAction::Expand, 7},
             {"Readme.txt", "Readme.txt", InstallAction::Copy, 8}},
            "install.log"};
}

TEST(InstallPlan, PutsEveryFileUnderTheLocalApplicationDataFolder) {
    const setup::InstallPlan plan = setup::MakeInstallPlan(
        QuorvelList("Vendra\\Quorvel"), "C:\\Temp\\Inst-Vendra", "C:\\Users\\Ann\\AppData\\Local", '\\');
    // Each level below the base is listed, parents before children, because a folder can only be
    // made inside one that exists. The base itself is not in the list.
    EXPECT_EQ(plan.foldersToCreate, (std::vector<std::string>{"C:\\Users\\Ann\\AppData\\Local\\Vendra",
                                                              "C:\\Users\\Ann\\AppData\\Local\\Vendra\\Quorvel"}));
    EXPECT_EQ(plan.installFolder, "C:\\Users\\Ann\\AppData\\Local\\Vendra\\Quorvel");
    ASSERT_EQ(plan.steps.size(), 2u);
    EXPECT_EQ(plan.steps[0].action, InstallAction::Expand);
    EXPECT_EQ(plan.steps[0].sourcePath, "C:\\Temp\\Inst-Vendra\\Quorvel.ex_");
    EXPECT_EQ(plan.steps[0].targetPath, "C:\\Users\\Ann\\AppData\\Local\\Vendra\\Quorvel\\Quorvel.exe");
    EXPECT_EQ(plan.steps[1].action, InstallAction::Copy);
    EXPECT_EQ(plan.steps[1].sourcePath, "C:\\Temp\\Inst-Vendra\\Readme.txt");
    EXPECT_EQ(plan.steps[1].targetPath, "C:\\Users\\Ann\\AppData\\Local\\Vendra\\Quorvel\\Readme.txt");
    EXPECT_EQ(plan.logPath, "C:\\Users\\Ann\\AppData\\Local\\Vendra\\Quorvel\\install.log");
}

TEST(InstallPlan, ForwardSlashesInTheFolderBecomeTheSeparatorAndRootsGetNoSecondOne) {
    // Both bases already end in a separator and the list's folder uses '/': "E:\" and
    // "Vendra/Quorvel" must join to "E:\Vendra\Quorvel", with no doubled backslash.
    const setup::InstallPlan plan = setup::MakeInstallPlan(QuorvelList("Vendra/Quorvel"), "D:\\", "E:\\", '\\');
    EXPECT_EQ(plan.installFolder, "E:\\Vendra\\Quorvel");
    EXPECT_EQ(plan.steps[0].sourcePath, "D:\\Quorvel.ex_");
}

TEST(InstallPlan, RefusesAFolderThatLeavesTheLocalApplicationDataFolder) {
    // The list is built by hand, without ParseSetupList, so the refusal has to come from
    // MakeInstallPlan itself; "..\Roaming" would lead from C:\Local to C:\Roaming.
    EXPECT_THROW(setup::MakeInstallPlan(QuorvelList("..\\Roaming"), "C:\\Temp", "C:\\Local", '\\'),
                 setup::ESetupError);
}

}  // namespace
