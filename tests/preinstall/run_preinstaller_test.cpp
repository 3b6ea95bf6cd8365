// The main sequence against the fake platform: which platform calls it makes, in
// which order and with which arguments, and where it stops when a step fails.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "compress/expand.h"
#include "fake_platform.h"
#include "platform/app/file_stream.h"
#include "platform/app/resource_stream.h"
#include "preinstall/preinstall_error.h"
#include "preinstall/run_preinstaller.h"

namespace {

const std::string kStaging = "C:\\Temp\\Inst-Vendra";

// The sample payload's rows, in the order of extraction.
const std::vector<std::pair<std::string, std::string>> kRows = {
    {"Test1", "Quorvel.ex_"},    {"Test2", "Vigil.ex_"},      {"Test3", "Quorvel.ch_"},
    {"Test4", "HintList.tx_"},   {"Test5", "Readme.txt"},     {"Test6", "Chime.wav"},
    {"Test7", "Terms.txt"},      {"Test8", "Scan32.dl_"},     {"Test9", "HolidayD.da_"},
    {"Test10", "HolidayA.da_"},  {"Test11", "HolidayCH.da_"}, {"Test12", "Quotes.da_"},
    {"Test13", "TripPrep.chkl"}, {"Test14", "GearList.chkl"}, {"Test15", "Setup.ex_"},
    {"Test16", "Setup.lst"},
};

std::vector<std::string> StartCalls() {
    return {"Initialize", "SetTitle Vendra", "GetTempPath 255", "ForceDirectories " + kStaging};
}

// The calls that write rows 1 to `count`.
std::vector<std::string> ExtractionCalls(std::size_t count) {
    std::vector<std::string> calls;
    for (std::size_t i = 0; i < count; ++i) {
        calls.push_back("FindResource FILE " + kRows[i].first);
        calls.push_back("SaveToFile " + kStaging + "\\" + kRows[i].second);
        calls.push_back("ReleaseResource " + kRows[i].first);
    }
    return calls;
}

const std::string kExpandCall = "Expand " + kStaging + "\\Setup.ex_ -> " + kStaging + "\\Setup.exe";
const std::string kShellCall =
    "ShellExecute 0 \"open\" \"" + kStaging + "\\Setup.exe\" \"\" \"" + kStaging + "\" 5";

std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Runs the sequence and gives back the failure's class and message ("" when none).
std::pair<std::string, std::string> RunAndCatch() {
    try {
        preinstall::RunPreInstaller();
    } catch (const rtl::Exception& failure) {
        return {failure.ClassName(), failure.Message()};
    }
    return {"", ""};
}

class RunPreInstallerTest : public testing::Test {
protected:
    void SetUp() override {
        fake::Reset();
        preinstall::StagingFolder.clear();
        preinstall::LaunchPath.clear();
        compress::InFileName.clear();
        compress::OutFileName.clear();
    }
};

TEST_F(RunPreInstallerTest, CompleteRunMakesTheTwelveStepsInOrderAndReturns) {
    EXPECT_EQ(RunAndCatch().first, "");  // returning is the exit code 0 path

    EXPECT_EQ(fake::platform.calls,
              Joined({StartCalls(), ExtractionCalls(16), {kExpandCall, kShellCall, "Run"}}));
    EXPECT_EQ(preinstall::StagingFolder, kStaging);
    EXPECT_EQ(preinstall::LaunchPath, kStaging + "\\Setup.exe");
    EXPECT_EQ(compress::InFileName, kStaging + "\\Setup.ex_");
    EXPECT_EQ(compress::OutFileName, kStaging + "\\Setup.exe");
}

TEST_F(RunPreInstallerTest, StagingFolderIsThePlainConcatenationOfTheTemporaryPath) {
    fake::platform.tempPath = "D:\\Users\\Ann\\AppData\\Local\\Temp\\";
    RunAndCatch();
    EXPECT_EQ(preinstall::StagingFolder, "D:\\Users\\Ann\\AppData\\Local\\Temp\\Inst-Vendra");

    // Without the system's trailing backslash the folder lands beside, not inside.
    fake::Reset();
    fake::platform.tempPath = "D:\\Tmp";
    RunAndCatch();
    EXPECT_EQ(preinstall::StagingFolder, "D:\\TmpInst-Vendra");
    EXPECT_EQ(fake::platform.calls[3], "ForceDirectories D:\\TmpInst-Vendra");
}

TEST_F(RunPreInstallerTest, MissingResourceStopsWithTheEarlierRowsWritten) {
    for (const std::size_t row : {1u, 7u, 16u}) {
        SCOPED_TRACE("row " + std::to_string(row));
        SetUp();
        fake::platform.missingResource = kRows[row - 1].first;

        const auto [className, message] = RunAndCatch();

        EXPECT_EQ(className, "EResNotFound");
        EXPECT_NE(message.find(kRows[row - 1].first), std::string::npos) << message;
        EXPECT_EQ(fake::platform.calls,
                  Joined({StartCalls(), ExtractionCalls(row - 1), {"FindResource FILE " + kRows[row - 1].first}}));
    }
}

TEST_F(RunPreInstallerTest, UncreatableFileIsClosedThenReleasedAndStopsTheRun) {
    fake::platform.uncreatableFile = kStaging + "\\Terms.txt";

    const auto [className, message] = RunAndCatch();

    EXPECT_EQ(className, "EFCreateError");
    EXPECT_NE(message.find(kStaging + "\\Terms.txt"), std::string::npos) << message;
    EXPECT_EQ(fake::platform.calls, Joined({StartCalls(), ExtractionCalls(7)}));
}

TEST_F(RunPreInstallerTest, FolderCreationFailureStopsBeforeAnyFile) {
    fake::platform.forceDirectoriesRaises = true;
    EXPECT_EQ(RunAndCatch().first, "Exception");
    EXPECT_EQ(fake::platform.calls, StartCalls());
}

TEST_F(RunPreInstallerTest, FailedExpansionIsReportedAndNothingIsLaunched) {
    fake::platform.expandResult = -1;

    const auto [className, message] = RunAndCatch();

    EXPECT_EQ(className, "EPreInstallError");
    EXPECT_NE(message.find("\"" + kStaging + "\\Setup.exe\""), std::string::npos) << message;
    EXPECT_EQ(fake::platform.calls, Joined({StartCalls(), ExtractionCalls(16), {kExpandCall}}));
}

TEST_F(RunPreInstallerTest, LaunchResultOf32OrLessIsReportedWithItsReason) {
    const std::vector<std::pair<std::intptr_t, std::string>> cases = {
        {0, "out of memory"}, {2, "file was not found"}, {5, "access was denied"},
        {31, "no program is associated"}, {32, "library"}};
    for (const auto& [result, reason] : cases) {
        SCOPED_TRACE("result " + std::to_string(result));
        SetUp();
        fake::platform.shellResult = result;

        const auto [className, message] = RunAndCatch();

        EXPECT_EQ(className, "EPreInstallError");
        EXPECT_NE(message.find("\"" + kStaging + "\\Setup.exe\""), std::string::npos) << message;
        EXPECT_NE(message.find(reason), std::string::npos) << message;
        EXPECT_EQ(fake::platform.calls.back(), kShellCall);  // the run loop is not entered
    }
    SetUp();
    fake::platform.shellResult = 33;
    EXPECT_EQ(RunAndCatch().first, "");
}

TEST_F(RunPreInstallerTest, TemporaryFolderQueryFailureStopsBeforeAnythingIsWritten) {
    // 0: the query failed; 255 and more: the size the path would need.
    for (const std::uint32_t result : {0u, 255u, 4096u}) {
        SCOPED_TRACE("result " + std::to_string(result));
        SetUp();
        fake::platform.tempResult = result;

        EXPECT_EQ(RunAndCatch().first, "EPreInstallError");
        EXPECT_EQ(fake::platform.calls, (std::vector<std::string>{"Initialize", "SetTitle Vendra", "GetTempPath 255"}));
    }
}

TEST_F(RunPreInstallerTest, TemporaryPathOfTheFullCapacityIsUsed) {
    fake::platform.tempPath = "C:\\" + std::string(250, 'T') + "\\";  // 254 characters
    EXPECT_EQ(RunAndCatch().first, "");
    EXPECT_EQ(preinstall::StagingFolder, fake::platform.tempPath + "Inst-Vendra");
}

}  // namespace
