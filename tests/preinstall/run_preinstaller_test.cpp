// The main sequence against the fake platform: which platform calls it makes, in
// which order and with which arguments, and where it stops when a step fails.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "compress/expand.h"
#include "fake_platform.h"
#include "platform/app/folder_security.h"
#include "platform/app/file_stream.h"
#include "platform/app/resource_stream.h"
#include "preinstall/preinstall_error.h"
#include "preinstall/run_preinstaller.h"

namespace {

// This equals the fake's default temporary path plus the folder name, so expectations built on it
// hold only for tests that leave `tempPath` alone; the others compare `StagingFolder` with a
// literal.
const std::string kStaging = "C:\\Temp\\Inst-Vendra";

// The rows of the fake's table, in the order of extraction.
const auto& kRows = fake::tableRows;

// Claiming the mutex comes before all other platform calls, so this entry opens every expected
// log, and it is the whole log when another run holds the mutex.
const std::string kMutexCall = "ClaimSessionMutex PreInstaller-Vendra";

// Flattens the parts in the order given. Expected logs are built up from shared prefixes this way
// and compared as whole vectors, so a surplus, missing or swapped call fails the test just as a
// wrong argument does.
std::vector<std::string> Joined(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

// Up to the temporary-folder query.
std::vector<std::string> QueryCalls() { return {kMutexCall, "Initialize", "SetTitle Vendra", "GetTempPath 255"}; }

// Up to the resolution of the temporary folder to its final path.
std::vector<std::string> ResolvedCalls(const std::string& temp = "C:\\Temp\\") {
    return Joined({QueryCalls(), {"FinalFolderPath " + temp}});
}

// Up to the reading of the folders on the staging folder's way.
std::vector<std::string> WayCalls(const std::string& staging = kStaging) {
    return Joined({ResolvedCalls(), {"ReadWay " + staging}});
}

// Up to the staging folder's creation and the open that holds it.
std::vector<std::string> CreationCalls(const std::string& staging = kStaging) {
    return Joined({WayCalls(staging), {"ForceDirectories " + staging + " private", "HoldFolder " + staging}});
}

// Up to the judgement of the held staging folder.
std::vector<std::string> StartCalls(const std::string& staging = kStaging) {
    return Joined({CreationCalls(staging), {"TokenIsElevated"}});
}

// The calls that write rows 1 to `count`.
std::vector<std::string> ExtractionCalls(std::size_t count) {
    std::vector<std::string> calls;
    // `count` is a number of rows, while `kRows` is indexed from 0. For a failure at row 7,
    // `ExtractionCalls(6)` gives Test1 to Test6, three calls each, 18 in all; a count of 0 gives
    // an empty list.
    for (std::size_t i = 0; i < count; ++i) {
        calls.push_back("FindResource FILE " + kRows[i].first);
        calls.push_back("SaveToFile " + kStaging + "\\" + kRows[i].second);
        calls.push_back("ReleaseResource " + kRows[i].first);
    }
    return calls;
}

const std::string kNewSetupCall = "PutNewEmptyFile " + kStaging + "\\Setup.exe";
const std::string kConfineCall = "ConfineFiles";
const std::string kHeldSetupCall = "HeldFilePath " + kStaging + "\\Setup.exe";
const std::string kExpandCall = "Expand " + kStaging + "\\Setup.ex_ -> " + kStaging + "\\Setup.exe";
// The fields follow the argument order of `ShellExecute`: owner window, verb, file, parameters,
// working directory and show command. The staging folder is the working directory, and the
// parameters are empty.
const std::string kShellCall =
    "ShellExecute 0 \"open\" \"" + kStaging + "\\Setup.exe\" \"\" \"" + kStaging + "\" 5";

// From the expansion's preparation to the run loop of a complete run.
std::vector<std::string> CompletionCalls() {
    return {kNewSetupCall, kConfineCall, kExpandCall, kHeldSetupCall, kShellCall, "Run"};
}

// Runs the sequence and gives back the failure's class and message ("" when none).
std::pair<std::string, std::string> RunAndCatch() {
    // Only `rtl::Exception` and classes derived from it are turned into a pair. Any other
    // exception passes through to GoogleTest, which fails the test, so an empty class name means
    // that the sequence really returned.
    try {
        preinstall::RunPreInstaller();
    } catch (const rtl::Exception& failure) {
        return {failure.ClassName(), failure.Message()};
    }
    return {"", ""};
}

class RunPreInstallerTest : public testing::Test {
protected:
    // The four strings are globals that outlive a run, so they are emptied along with the fake.
    // Tests that loop over cases call this again by hand at the start of each pass; otherwise the
    // call log and the fake's settings would carry over from the case before.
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
              Joined({StartCalls(), ExtractionCalls(16), CompletionCalls()}));
    EXPECT_EQ(preinstall::StagingFolder, kStaging);
    EXPECT_EQ(preinstall::LaunchPath, kStaging + "\\Setup.exe");
    EXPECT_EQ(compress::InFileName, kStaging + "\\Setup.ex_");
    EXPECT_EQ(compress::OutFileName, kStaging + "\\Setup.exe");
}

TEST_F(RunPreInstallerTest, StagingFolderIsThePlainConcatenationOfTheTemporaryPath) {
    fake::platform.tempPath = u"D:\\Users\\Ann\\AppData\\Local\\Temp\\";
    RunAndCatch();
    EXPECT_EQ(preinstall::StagingFolder, "D:\\Users\\Ann\\AppData\\Local\\Temp\\Inst-Vendra");

    // Without the system's trailing backslash the folder lands beside, not inside.
    fake::Reset();
    fake::platform.tempPath = u"D:\\Tmp";
    RunAndCatch();
    EXPECT_EQ(preinstall::StagingFolder, "D:\\TmpInst-Vendra");
    EXPECT_EQ(fake::platform.calls[5], "ReadWay D:\\TmpInst-Vendra");
    EXPECT_EQ(fake::platform.calls[6], "ForceDirectories D:\\TmpInst-Vendra private");
}

TEST_F(RunPreInstallerTest, MissingResourceStopsWithTheEarlierRowsWritten) {
    // First, middle and last row, counted from 1. The first shows a stop with nothing written, the
    // last a stop with 15 files written and Setup.ex_ among them, yet no expansion.
    for (const std::size_t row : {1u, 7u, 16u}) {
        SCOPED_TRACE("row " + std::to_string(row));
        SetUp();
        fake::platform.missingResource = kRows[row - 1].first;

        const auto [className, message] = RunAndCatch();

        EXPECT_EQ(className, "EResNotFound");
        EXPECT_NE(message.find(kRows[row - 1].first), std::string::npos) << message;
        // The failed lookup ends the log by itself: with no resource found there is nothing to
        // save and nothing to release.
        EXPECT_EQ(fake::platform.calls,
                  Joined({StartCalls(), ExtractionCalls(row - 1), {"FindResource FILE " + kRows[row - 1].first}}));
    }
}

TEST_F(RunPreInstallerTest, UncreatableFileIsClosedThenReleasedAndStopsTheRun) {
    // Terms.txt belongs to row 7, which is why the expected log holds seven full rows: the failed
    // save is followed by `ReleaseResource Test7`, and only then does the exception leave the
    // sequence.
    fake::platform.uncreatableFile = kStaging + "\\Terms.txt";

    const auto [className, message] = RunAndCatch();

    EXPECT_EQ(className, "EFCreateError");
    EXPECT_NE(message.find(kStaging + "\\Terms.txt"), std::string::npos) << message;
    EXPECT_EQ(fake::platform.calls, Joined({StartCalls(), ExtractionCalls(7)}));
}

TEST_F(RunPreInstallerTest, FolderThatCannotBeCreatedShowsInTheFirstWrite) {
    // This setting makes the creation fail without raising, so the run goes on to the first row
    // and stops there. `forceDirectoriesRaises`, used in the next test, throws from the creation
    // itself.
    fake::platform.forceDirectoriesFails = true;

    const auto [className, message] = RunAndCatch();

    EXPECT_EQ(className, "EFCreateError");
    EXPECT_EQ(message, "Cannot create file \"" + kStaging + "\\" + kRows[0].second + "\"");
    // Nothing could be opened at the path, so there is nothing to judge.
    EXPECT_EQ(fake::platform.calls, Joined({CreationCalls(), ExtractionCalls(1)}));
}

TEST_F(RunPreInstallerTest, FolderCreationFailureStopsBeforeAnyFile) {
    fake::platform.forceDirectoriesRaises = true;
    EXPECT_EQ(RunAndCatch().first, "Exception");
    EXPECT_EQ(fake::platform.calls, Joined({WayCalls(), {"ForceDirectories " + kStaging + " private"}}));
}

TEST_F(RunPreInstallerTest, FailedExpansionIsReportedWithItsReasonAndNothingIsLaunched) {
    const std::string unpackFailure = "The setup program \"" + kStaging + "\\Setup.exe\" could not be unpacked from \"" +
                                      kStaging + "\\Setup.ex_\"";
    const std::string reason = "Lzrw1 : Outputfile " + kStaging + "\\Setup.exe can not be opened !";
    // No reason kept (no memory left for it): the first line alone.
    for (const std::string& kept : {reason, std::string()}) {
        SCOPED_TRACE("kept \"" + kept + "\"");
        SetUp();
        fake::platform.expandResult = -1;
        fake::platform.expandFailure = kept;

        const auto [className, message] = RunAndCatch();

        EXPECT_EQ(className, "EPreInstallError");
        EXPECT_EQ(message, kept.empty() ? unpackFailure : unpackFailure + "\n" + reason);
        EXPECT_EQ(fake::platform.calls,
                  Joined({StartCalls(), ExtractionCalls(16), {kNewSetupCall, kConfineCall, kExpandCall}}));
    }
}

// A resource whose bytes are not those the table's digest records is not
// written; the rows before it stay written, as after any failure.
TEST_F(RunPreInstallerTest, DamagedResourceStopsTheRunBeforeItsFileIsWritten) {
    for (const std::size_t row : {1u, 5u, 16u}) {
        const auto& [resource, file] = kRows[row - 1];
        SCOPED_TRACE("row " + std::to_string(row));
        SetUp();
        fake::platform.damagedResource = resource;

        const auto [className, message] = RunAndCatch();

        EXPECT_EQ(className, "EPreInstallError");
        EXPECT_EQ(message, "The program is damaged: its resource \"" + resource + "\" for \"" + file +
                               "\" is not as it was built.\nPlease download it again.");
        EXPECT_EQ(fake::platform.calls, Joined({StartCalls(), ExtractionCalls(row - 1),
                                                {"FindResource FILE " + resource, "ReleaseResource " + resource}}));
    }
}

// A Setup.exe that is not the one built is deleted and never started; the report
// says so when it cannot be deleted.
TEST_F(RunPreInstallerTest, DamagedSetupProgramIsDeletedAndNotStarted) {
    const std::string damaged = "The program is damaged: the setup program \"" + kStaging +
                                "\\Setup.exe\" unpacked from \"" + kStaging + "\\Setup.ex_\" is not the one it was built with";
    for (const bool undeletable : {false, true}) {
        SCOPED_TRACE(undeletable ? "undeletable" : "deletable");
        SetUp();
        fake::platform.setupDamaged = true;
        fake::platform.setupUndeletable = undeletable;

        const auto [className, message] = RunAndCatch();

        EXPECT_EQ(className, "EPreInstallError");
        EXPECT_EQ(message, damaged + (undeletable ? " (and it could not be deleted: do not start it)" : "") +
                               ".\nPlease download it again.");
        EXPECT_EQ(fake::platform.calls,
                  Joined({StartCalls(), ExtractionCalls(16),
                          {kNewSetupCall, kConfineCall, kExpandCall, "DeleteFile " + kStaging + "\\Setup.exe"}}));
    }
}

TEST_F(RunPreInstallerTest, LaunchResultOf32OrLessIsReportedWithItsReason) {
    // `ShellExecute` reports success with a value above 32, so 32 is the last failure and 33,
    // tried after the loop, the first success. Each reason is only a fragment that the message
    // must contain, not its full text.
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
        // The query is made with a size of 255, and a successful result does not count the
        // terminating null. The longest path that fits thus has 254 characters, and 255 is already
        // a failure.
        fake::platform.tempResult = result;

        EXPECT_EQ(RunAndCatch().first, "EPreInstallError");
        EXPECT_EQ(fake::platform.calls, QueryCalls());
    }
}

TEST_F(RunPreInstallerTest, TemporaryPathOfTheFullCapacityIsUsed) {
    // 3 + 250 + 1 characters, which with the terminating null fill the 255 exactly. Together with
    // the refused result of 255 in the test above, this pins the limit from both sides.
    fake::platform.tempPath = u"C:\\" + std::u16string(250, u'T') + u"\\";  // 254 characters
    EXPECT_EQ(RunAndCatch().first, "");
    EXPECT_EQ(preinstall::StagingFolder, "C:\\" + std::string(250, 'T') + "\\Inst-Vendra");
}

TEST_F(RunPreInstallerTest, SecondStartWhileAnotherRunsEndsQuietlyHavingTouchedNothing) {
    fake::platform.otherRunHoldsMutex = true;
    EXPECT_EQ(RunAndCatch().first, "");  // the exit code 0 path
    EXPECT_EQ(fake::platform.calls, std::vector<std::string>{kMutexCall});
    // Still as `SetUp` left it, since the run ends before the temporary folder is even queried.
    EXPECT_EQ(preinstall::StagingFolder, "");
}

// The temporary folder as Windows holds it (UTF-16), in the ANSI code page the
// rest of the sequence works in; never under a look-alike name.
TEST_F(RunPreInstallerTest, TemporaryFolderIsNamedWithoutLossOrByItsShortForm) {
    const std::u16string polish = u"C:\\Users\\Łukasz\\AppData\\Local\\Temp\\";
    const std::u16string polishShort = u"C:\\Users\\UKASZ~1\\AppData\\Local\\Temp\\";
    const std::u16string german = u"C:\\Users\\Jürgen\\AppData\\Local\\Temp\\";  // its short form is not asked for
    const struct {
        const char* name;
        std::u16string temp;
        std::map<std::u16string, std::u16string> shortPaths;
        std::string staging;        // "" when the run stops with the failure
        std::string shortQuery;     // the short-name query made, "" when none
    } cases[] = {
        {"held by the code page", german, {{german, u"C:\\Users\\JRGEN~1\\AppData\\Local\\Temp\\"}},
         "C:\\Users\\J\xFCrgen\\AppData\\Local\\Temp\\Inst-Vendra", ""},
        {"lossy with a short form", polish, {{polish, polishShort}},
         "C:\\Users\\UKASZ~1\\AppData\\Local\\Temp\\Inst-Vendra", "C:\\Users\\Łukasz\\AppData\\Local\\Temp\\"},
        {"lossy without a short form", polish, {}, "", "C:\\Users\\Łukasz\\AppData\\Local\\Temp\\"},
        {"short form not plain ASCII", polish, {{polish, u"C:\\Users\\ŁUKASZ~1\\AppData\\Local\\Temp\\"}}, "",
         "C:\\Users\\Łukasz\\AppData\\Local\\Temp\\"},
        // Held by the code page, so only the plain-ASCII rule refuses it: a short name
        // outside ASCII is spelt differently in other code pages.
        {"short form in the code page, not plain ASCII", polish,
         {{polish, u"C:\\Users\\ÜKASZ~1\\AppData\\Local\\Temp\\"}}, "",
         "C:\\Users\\Łukasz\\AppData\\Local\\Temp\\"},
        {"short form too long", polish, {{polish, u"C:\\" + std::u16string(251, u'S') + u"\\"}}, "",
         "C:\\Users\\Łukasz\\AppData\\Local\\Temp\\"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake::platform.tempPath = c.temp;
        fake::platform.shortPaths = c.shortPaths;

        const auto [className, message] = RunAndCatch();

        // The short form is asked of the final path, here the queried one.
        const std::string queried = c.shortQuery.empty() ? "C:\\Users\\Jürgen\\AppData\\Local\\Temp\\" : c.shortQuery;
        std::vector<std::string> queries = Joined({QueryCalls(), {"FinalFolderPath " + queried}});
        if (!c.shortQuery.empty()) queries.push_back("GetShortPathName " + c.shortQuery);
        if (c.staging.empty()) {
            EXPECT_EQ(className, "EPreInstallError");
            EXPECT_EQ(fake::platform.calls, queries);  // nothing created, nothing written
        } else {
            EXPECT_EQ(className, "");
            EXPECT_EQ(preinstall::StagingFolder, c.staging);
            EXPECT_EQ(std::vector<std::string>(fake::platform.calls.begin(),
                                               fake::platform.calls.begin() + static_cast<long>(queries.size())),
                      queries);
        }
    }
}

TEST_F(RunPreInstallerTest, TemporaryFolderWithoutAnAnsiNameIsReportedWithoutLookAlikes) {
    fake::platform.tempPath = u"C:\\Users\\Łukasz\\Temp\\";
    // The whole message is compared because the character that cannot be represented must appear
    // as "?" and not as a plain L, which would name a different folder.
    EXPECT_EQ(RunAndCatch(),
              (std::pair<std::string, std::string>{"EPreInstallError",
                                                   "The temporary folder \"C:\\Users\\?ukasz\\Temp\\\" cannot be named "
                                                   "in the ANSI code page: its name holds characters outside it, and "
                                                   "it has no short (8.3) name"}));
}

// The staging folder, created by the run or found there, is used only when no
// other account controls it; its state is what the held handle shows.
TEST_F(RunPreInstallerTest, StagingFolderIsUsedOnlyWhenNoOtherAccountControlsIt) {
    using platform::FolderOwner;
    const struct {
        const char* name;
        platform::FolderState found;
        bool elevated;
        const char* refusal;  // nullptr: the folder is used
    } cases[] = {
        {"the user's", {true, false, true, FolderOwner::CurrentUser, false}, false, nullptr},
        {"the administrators', elevated", {true, false, true, FolderOwner::Administrators, false}, true, nullptr},
        {"the administrators', not elevated", {true, false, true, FolderOwner::Administrators, false}, false,
         "it belongs to the Administrators group, and this run is not elevated"},
        {"the system's, elevated", {true, false, true, FolderOwner::LocalSystem, false}, true, nullptr},
        {"the system's, not elevated", {true, false, true, FolderOwner::LocalSystem, false}, false,
         "it belongs to the system account, and this run is not elevated"},
        {"another account's", {true, false, true, FolderOwner::OtherAccount, false}, true,
         "it belongs to another account"},
        {"owner unreadable", {true, false, true, FolderOwner::Unknown, false}, true, "its owner cannot be read"},
        {"a reparse point of the user's", {true, true, true, FolderOwner::CurrentUser, false}, true,
         "it is a link (junction or symbolic link) to another place"},
        {"a file", {true, false, false, FolderOwner::CurrentUser, false}, false, "it is a file, not a folder"},
        // A shared temporary folder hands its rights on (C:\Windows\Temp: Users may create files).
        {"the user's, others may write", {true, false, true, FolderOwner::CurrentUser, true}, false,
         "other accounts may add, replace or delete files in it"},
        {"the system's, elevated, others may write", {true, false, true, FolderOwner::LocalSystem, true}, true,
         "other accounts may add, replace or delete files in it"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake::platform.stagingFolder = c.found;
        fake::platform.elevated = c.elevated;

        const auto [className, message] = RunAndCatch();

        if (c.refusal == nullptr) {
            EXPECT_EQ(className, "");
            EXPECT_EQ(fake::platform.calls,
                      Joined({StartCalls(), ExtractionCalls(16), CompletionCalls()}));
        } else {
            EXPECT_EQ(className, "EPreInstallError");
            EXPECT_EQ(message, "The staging folder \"" + kStaging + "\" is not used: " + c.refusal);
            EXPECT_EQ(fake::platform.calls, StartCalls());  // nothing written
        }
    }
}

TEST_F(RunPreInstallerTest, LinkWhereSetupIsExpandedStopsTheRunBeforeTheExpansion) {
    fake::platform.linkAtSetup = true;

    const auto [className, message] = RunAndCatch();

    EXPECT_EQ(className, "EFCreateError");
    EXPECT_NE(message.find(kStaging + "\\Setup.exe"), std::string::npos) << message;
    // All sixteen rows are written by then, because the link is met only when the empty Setup.exe
    // is put in place. That call raises, so `Expand` never gets to write through the link.
    EXPECT_EQ(fake::platform.calls, Joined({StartCalls(), ExtractionCalls(16), {kNewSetupCall}}));
}

}  // namespace

// The temporary folder is taken where its links lead when the run starts: a link
// re-pointed later changes nothing of what is judged, written and started.
TEST_F(RunPreInstallerTest, TemporaryFolderIsTakenWhereItsLinksLeadWhenTheRunStarts) {
    fake::platform.finalPaths = {{u"C:\\Temp\\", u"D:\\Shared\\Ann\\"}};
    const std::string staging = "D:\\Shared\\Ann\\Inst-Vendra";

    EXPECT_EQ(RunAndCatch().first, "");

    EXPECT_EQ(preinstall::StagingFolder, staging);
    EXPECT_EQ(std::vector<std::string>(fake::platform.calls.begin(), fake::platform.calls.begin() + 8),
              Joined({ResolvedCalls(), {"ReadWay " + staging, "ForceDirectories " + staging + " private",
                                        "HoldFolder " + staging}}));
    EXPECT_EQ(fake::platform.calls[fake::platform.calls.size() - 2],
              "ShellExecute 0 \"open\" \"" + staging + "\\Setup.exe\" \"\" \"" + staging + "\" 5");
}

// Every existing folder above the staging folder is judged before anything is
// created: the system's own temporary folders and a user's pass, a way another
// account could re-point is refused with the folder named.
TEST_F(RunPreInstallerTest, WayToTheStagingFolderIsJudgedBeforeAnythingIsCreated) {
    using platform::FolderOwner;
    using platform::WayFolder;
    const WayFolder root{"C:\\", false, FolderOwner::TrustedInstaller, false};
    const WayFolder windows{"C:\\Windows", false, FolderOwner::TrustedInstaller, false};
    const WayFolder users{"C:\\Users", false, FolderOwner::LocalSystem, false};
    const WayFolder profile{"C:\\Users\\Ann", false, FolderOwner::LocalSystem, false};
    const struct {
        const char* name;
        std::vector<WayFolder> way;
        const char* refusal;  // nullptr: the way is used
    } cases[] = {
        {"C:\\Windows\\Temp", {root, windows, {"C:\\Windows\\Temp", false, FolderOwner::LocalSystem, false}}, nullptr},
        {"C:\\Windows\\SystemTemp",
         {root, windows, {"C:\\Windows\\SystemTemp", false, FolderOwner::LocalSystem, false}}, nullptr},
        {"a profile's AppData\\Local\\Temp",
         {root, users, profile, {"C:\\Users\\Ann\\AppData", false, FolderOwner::CurrentUser, false},
          {"C:\\Users\\Ann\\AppData\\Local", false, FolderOwner::CurrentUser, false},
          {"C:\\Users\\Ann\\AppData\\Local\\Temp", false, FolderOwner::CurrentUser, false}},
         nullptr},
        {"a profile on another volume",
         {{"D:\\", false, FolderOwner::Administrators, false}, {"D:\\Profiles", false, FolderOwner::Administrators, false},
          {"D:\\Profiles\\Ann", false, FolderOwner::CurrentUser, false}},
         nullptr},
        {"a volume mounted in a folder of the administrators",
         {root, {"C:\\Data", true, FolderOwner::Administrators, false}}, nullptr},
        {"a folder of another account",
         {root, {"C:\\Temp", false, FolderOwner::OtherAccount, false}},
         "the folder \"C:\\Temp\" on its way belongs to another account"},
        {"a junction of another account",
         {root, users, profile, {"C:\\Users\\Ann\\Temp", true, FolderOwner::OtherAccount, false}},
         "the folder \"C:\\Users\\Ann\\Temp\" on its way is a link (junction or symbolic link) of another account"},
        {"another account may delete entries of a folder above",
         {root, {"C:\\Shared", false, FolderOwner::Administrators, true},
          {"C:\\Shared\\Temp", false, FolderOwner::CurrentUser, false}},
         "the folder \"C:\\Shared\" on its way lets other accounts rename or replace what is in it"},
        {"owner unreadable", {root, {"C:\\Hidden", false, FolderOwner::Unknown, true}},
         "the folder \"C:\\Hidden\" on its way does not show its owner"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake::platform.way = c.way;

        const auto [className, message] = RunAndCatch();

        if (c.refusal == nullptr) {
            EXPECT_EQ(className, "");
            EXPECT_EQ(fake::platform.calls.back(), "Run");
        } else {
            EXPECT_EQ(className, "EPreInstallError");
            EXPECT_EQ(message, "The staging folder \"" + kStaging + "\" is not used: " + c.refusal);
            EXPECT_EQ(fake::platform.calls, WayCalls());  // nothing created, nothing written
        }
    }
}

// The shell gets the final path of the expanded file, as its handle names it; a
// Setup.exe that does not lie in the held folder is not started.
TEST_F(RunPreInstallerTest, SetupIsStartedByTheFinalPathOfTheFileExpandedInTheHeldFolder) {
    const std::string expanded = kStaging + "\\Setup.exe";
    const struct {
        const char* name;
        std::string finalPath;  // "" when it lies elsewhere
    } cases[] = {
        {"spelt as the system keeps it", "C:\\TEMP\\Inst-Vendra\\Setup.exe"},
        {"no file of the held folder", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        fake::platform.heldFilePaths = {{expanded, c.finalPath}};

        const auto [className, message] = RunAndCatch();

        if (!c.finalPath.empty()) {
            EXPECT_EQ(className, "");
            EXPECT_EQ(preinstall::LaunchPath, c.finalPath);
            EXPECT_EQ(fake::platform.calls[fake::platform.calls.size() - 2],
                      "ShellExecute 0 \"open\" \"" + c.finalPath + "\" \"\" \"" + kStaging + "\" 5");
        } else {
            EXPECT_EQ(className, "EPreInstallError");
            EXPECT_EQ(message, "Cannot start \"" + expanded + "\": it is no file of the staging folder");
            EXPECT_EQ(fake::platform.calls.back(), kHeldSetupCall);  // nothing started
        }
    }
}
