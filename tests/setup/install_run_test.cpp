// The install over real files: containers expanded, plain files copied, the log
// written line by line, and the first failure ending the install with its own
// message, leaving no partial file and no open handle behind.
#include <gtest/gtest.h>

#include "case_name.h"
#include "install_run.h"
#include "routine_faults.h"
#include "setup_error.h"
#include "staged_files.h"

namespace {

using setup::InstallAction;
using setup_test::Bytes;
using setup_test::BytesOf;
using test_support::Routine;

// GoogleTest makes a new fixture object for each test, so a test may damage, remove or replace
// staged files without touching what the next one sees.
class InstallRun : public ::testing::Test {
protected:
    // The members are initialised before this body runs, so the contents are ready to be staged.
    // Terms.txt is staged as it is, for a copy; the other two are packed into containers, for an
    // expansion.
    InstallRun() {
        folders_.Stage("Big.da_", setup_test::PackedContainer(big_));
        folders_.Stage("Terms.txt", terms_);
        folders_.Stage("Small.tx_", setup_test::PackedContainer(small_));
    }

    // The default files put a plain copy between two expansions, so a failure can be placed at the
    // first, second or third step. The separator is '/', because these tests install into real
    // POSIX folders.
    setup::InstallPlan Plan(std::vector<setup::FileEntry> files = {
                                {"Big.da_", "Big.dat", InstallAction::Expand, 1},
                                {"Terms.txt", "Terms.txt", InstallAction::Copy, 2},
                                {"Small.tx_", "Small.txt", InstallAction::Expand, 3}}) const {
        const setup::SetupList list{"Quorvel", "1.0.0", "Vendra/Quorvel", std::move(files), "install.log"};
        return setup::MakeInstallPlan(list, folders_.StagingFolder(), folders_.LocalAppData(), '/');
    }

    // value() throws when there is no log in the install folder, so a test that reads the log also
    // fails if none was written.
    std::string Log() const { return setup_test::TextOf(folders_.Installed("Vendra/Quorvel/install.log").value()); }
    std::string Staged(const std::string& name) const { return folders_.StagingFolder() + "/" + name; }

    const Bytes big_ = setup_test::SampleContent(100000);  // more than three transfer blocks
    const Bytes terms_ = BytesOf("Terms of use\r\n");
    const Bytes small_ = BytesOf("Press F1 for help.\r\n");
    setup_test::StagedFolders folders_;
};

TEST_F(InstallRun, InstallsEveryFileAndLogsWhatWasDoneWithTheSizes) {
    const setup::InstallPlan plan = Plan();
    const setup::InstallResult result = setup::RunInstall(plan, setup_test::CreatePosixFolder);

    EXPECT_FALSE(result.failure.has_value());
    EXPECT_EQ(result.filesInstalled, 3u);
    EXPECT_EQ(folders_.Installed("Vendra/Quorvel/Big.dat"), big_);
    EXPECT_EQ(folders_.Installed("Vendra/Quorvel/Terms.txt"), terms_);
    EXPECT_EQ(folders_.Installed("Vendra/Quorvel/Small.txt"), small_);
    // The log gives the container's size, not the content's. Packing the same content again yields
    // the expected number, which relies on the packer giving the same size each time.
    const std::size_t bigStaged = setup_test::PackedContainer(big_).size();
    const std::size_t smallStaged = setup_test::PackedContainer(small_).size();
    // The whole log is compared, so order, line ends and wording all count. The sizes on the right
    // are those of the contents: "Terms of use" has 12 characters and CR LF adds 2, which makes
    // 14; the help text has 18 and 2, which makes 20.
    EXPECT_EQ(Log(), "Vendra Setup install log\r\n"
                     "Product: Quorvel 1.0.0\r\n"
                     "Folder: " + plan.installFolder + "\r\n"
                     "expand Big.da_ (" + std::to_string(bigStaged) + " bytes) -> Big.dat (100000 bytes): OK\r\n"
                     "copy Terms.txt (14 bytes) -> Terms.txt (14 bytes): OK\r\n"
                     "expand Small.tx_ (" + std::to_string(smallStaged) + " bytes) -> Small.txt (20 bytes): OK\r\n"
                     "Result: OK, 3 of 3 files installed\r\n");
}

TEST_F(InstallRun, ASecondInstallReplacesLongerFilesEntirely) {
    setup::RunInstall(Plan(), setup_test::CreatePosixFolder);
    // 5000 bytes are far more than the real 14 and 20, so a target that was overwritten without
    // being cut to its new length would keep a tail of 'x' and fail the comparison.
    folders_.PutInstalled("Vendra/Quorvel/Terms.txt", Bytes(5000, 'x'));
    folders_.PutInstalled("Vendra/Quorvel/Small.txt", Bytes(5000, 'x'));

    const setup::InstallResult result = setup::RunInstall(Plan(), setup_test::CreatePosixFolder);

    EXPECT_FALSE(result.failure.has_value());
    EXPECT_EQ(folders_.Installed("Vendra/Quorvel/Terms.txt"), terms_);
    EXPECT_EQ(folders_.Installed("Vendra/Quorvel/Small.txt"), small_);
}

// One damaged staged file and the outcome it must have. filesInstalled is also the position of the
// damaged file, counted from 0, because each file before it succeeds.
struct StepFailureCase {
    std::string name;
    std::string stagedToDamage;  // replaced by `damage`, or removed when `damage` is empty
    std::string damage;
    std::size_t filesInstalled;
    // The staging folder is known only once the fixture exists, while the cases are written out
    // beforehand, so the path is put in by the test body.
    std::string failedLine;  // the log line, with {stage} for the staging folder
};

// InstallRun is a plain fixture shared with the TEST_F tests; the parameter interface is added
// here, so that only these tests need a case.
class InstallStepFailure : public InstallRun, public ::testing::WithParamInterface<StepFailureCase> {};

// The failing file's own message is logged and returned; earlier files stay,
// the failed one leaves nothing, later ones are not touched.
TEST_P(InstallStepFailure, EndsTheInstallWithTheFailuresMessage) {
    const StepFailureCase& c = GetParam();
    const std::string stagedPath = Staged(c.stagedToDamage);
    // The fixture's constructor has already staged an intact file under this name, so this either
    // takes it away or overwrites it.
    if (c.damage.empty()) std::remove(stagedPath.c_str());
    else folders_.Stage(c.stagedToDamage, BytesOf(c.damage));
    std::string failedLine = c.failedLine;
    // 7 is the length of "{stage}". Each case must contain the mark: without it find() returns
    // npos and replace() throws.
    failedLine.replace(failedLine.find("{stage}"), 7, folders_.StagingFolder());

    const setup::InstallResult result = setup::RunInstall(Plan(), setup_test::CreatePosixFolder);

    ASSERT_TRUE(result.failure.has_value());
    EXPECT_EQ(result.failure->step.stagedName, c.stagedToDamage);
    EXPECT_EQ(result.filesInstalled, c.filesInstalled);
    // The searched text begins with a line end and runs on to the end of the result line. So the
    // failure must fill a whole line of its own, with the result directly after it and no line for
    // a later file in between.
    EXPECT_NE(Log().find("\r\n" + failedLine + "\r\nResult: FAILED, " + std::to_string(c.filesInstalled) +
                         " of 3 files installed\r\n"),
              std::string::npos)
        << Log();
    // Small.txt is last in the plan, so it is absent in each case: either the install ended before
    // it or it is the file that failed.
    EXPECT_FALSE(folders_.Installed("Vendra/Quorvel/Small.txt").has_value());
    // Big.dat is first in the plan, so one installed file is enough to expect it, complete.
    if (c.filesInstalled > 0) {
        EXPECT_EQ(folders_.Installed("Vendra/Quorvel/Big.dat"), big_);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, InstallStepFailure,
    ::testing::Values(
        StepFailureCase{"MissingContainer", "Big.da_", "", 0,
                        "expand Big.da_ -> Big.dat: FAILED: Lzrw1 : Inputfile {stage}/Big.da_ not found !"},
        StepFailureCase{"MissingPlainFile", "Terms.txt", "", 1,
                        "copy Terms.txt -> Terms.txt: FAILED: Cannot open {stage}/Terms.txt."},
        StepFailureCase{"NotAContainer", "Small.tx_", "plain text, not a container", 2,
                        "expand Small.tx_ -> Small.txt: FAILED: Lzrw1 : {stage}/Small.tx_ : NOT A COMPRESSED FILE !"}),
    test_support::CaseName());

TEST_F(InstallRun, AFailedCopyLeavesNoHalfFileAndNoOpenHandle) {
    const setup::InstallPlan plan = Plan({{"Terms.txt", "Terms.txt", InstallAction::Copy, 1}});
    // Made after the files are staged and the plan is worked out, so that the counted writes are
    // those of RunInstall alone.
    test_support::RoutineFaults faults;
    faults.LimitAt(Routine::Write, 2, 5);  // the log's header is the first write, the copy's block the second

    const setup::InstallResult result = setup::RunInstall(plan, setup_test::CreatePosixFolder);

    ASSERT_TRUE(result.failure.has_value());
    EXPECT_EQ(result.failure->step.installedName, "Terms.txt");
    EXPECT_NE(result.failure->message.find("Cannot write "), std::string::npos) << result.failure->message;
    EXPECT_FALSE(folders_.Installed("Vendra/Quorvel/Terms.txt").has_value());
    // RunInstall has returned by now, so the log must be closed as well, not just the two files of
    // the copy.
    EXPECT_TRUE(faults.OpenFiles().empty());
    EXPECT_TRUE(faults.HeldBlocks().empty());
}

TEST_F(InstallRun, AnInstallFolderThatCannotBeMadeStopsBeforeAnyFile) {
    // Stands in for CreatePosixFolder and refuses the very first folder asked for.
    const auto refuse = [](const std::string&) { return false; };
    try {
        setup::RunInstall(Plan(), refuse);
        // Reached only when nothing was thrown. FAIL() records the failure and returns from the
        // test; it does not throw, so the catch below cannot swallow it.
        FAIL() << "no failure";
    } catch (const setup::ESetupError& failure) {
        // The folders are made from the top down, so the message names Vendra, the first level,
        // and not the full install folder. A failure outside the steps is thrown, whereas a
        // failing file comes back in the result.
        EXPECT_EQ(failure.Message(), "Cannot create the folder " + folders_.LocalAppData() + "/Vendra.");
    }
    EXPECT_FALSE(folders_.Installed("Vendra/Quorvel/Big.dat").has_value());
}

TEST_F(InstallRun, ALogThatCannotBeCreatedStopsBeforeAnyFile) {
    test_support::RoutineFaults faults;
    // The log is the first file that RunInstall creates, ahead of any target, so failing the first
    // Create hits the log.
    faults.FailAt(Routine::Create, 1);
    const setup::InstallPlan plan = Plan();
    try {
        setup::RunInstall(plan, setup_test::CreatePosixFolder);
        FAIL() << "no failure";
    } catch (const setup::ESetupError& failure) {
        EXPECT_EQ(failure.Message(), "Cannot create " + plan.logPath + ".");
    }
    EXPECT_FALSE(folders_.Installed("Vendra/Quorvel/Big.dat").has_value());
}

TEST_F(InstallRun, ALogThatCannotBeWrittenEndsTheInstallNamingTheLog) {
    const setup::InstallPlan plan = Plan({{"Terms.txt", "Terms.txt", InstallAction::Copy, 1},
                                          {"Small.tx_", "Small.txt", InstallAction::Expand, 2}});
    test_support::RoutineFaults faults;
    faults.LimitAt(Routine::Write, 3, 0);  // header, the copy's block, then the copy's log line
    try {
        setup::RunInstall(plan, setup_test::CreatePosixFolder);
        FAIL() << "no failure";
    } catch (const setup::ESetupError& failure) {
        // The copy itself has succeeded by now. The failure belongs to the log and not to a step,
        // so it is thrown and not returned in the result.
        EXPECT_EQ(failure.Message(), "Cannot write " + plan.logPath + ".");
    }
    // The expansion comes after the log line that failed; its missing target shows that the
    // install does not go on without a log.
    EXPECT_FALSE(folders_.Installed("Vendra/Quorvel/Small.txt").has_value());
    EXPECT_TRUE(faults.OpenFiles().empty());
}

}  // namespace
