// hzl build never waits without end on a signer and leaves nothing behind when
// it stops: against a time-stamp authority that takes the connection and never
// answers, the build ends by itself at the --sign-timeout, naming what it
// waited for; SIGTERM while the signer waits ends the build at once. Either way
// no process of the build is left, its work folders in TMPDIR are gone, and an
// existing output is as it was.

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "run_process.h"
#include "scratch_folder.h"
#include "signing_environment.h"
#include "test_files.h"

namespace signing_test {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const std::string Stub = PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";
const std::string OldOutput = "the release before";

class SignerDeadline : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(Stub) || !fs::exists(SAMPLE_PAYLOAD_DIR)) GTEST_SKIP() << "no Windows build: " << Stub;
        fs::create_directory(folder.PathOf("tmp"));
        folder.WriteFile("out.exe", test_support::Bytes(OldOutput.begin(), OldOutput.end()));
    }

    // hzl build of the sample, signed with the PEM key and time-stamped by the
    // silent server, over out.exe, with `extra` options and TMPDIR in the folder.
    std::unique_ptr<hzl_test::BackgroundProcess> StartBuild(const std::vector<std::string>& extra) const {
        const SigningEnvironment& environment = Environment();
        std::vector<std::string> arguments = {HZL_EXECUTABLE, "build", SAMPLE_MANIFEST, "--payload-dir",
                                              SAMPLE_PAYLOAD_DIR, "--stub", Stub, "-f", "-o", folder.PathOf("out.exe"),
                                              "--cert", environment.cert, "--key", environment.key,
                                              "--timestamp-url", silent.Url()};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        return std::make_unique<hzl_test::BackgroundProcess>(arguments, folder.PathOf(""),
                                                             hzl_test::Environment{{"TMPDIR", folder.PathOf("tmp")}});
    }

    void ExpectNothingLeft() const {
        EXPECT_EQ(hzl_test::ProcessesNaming(folder.PathOf("tmp")), std::vector<std::string>{});
        EXPECT_EQ(hzl_test::FolderListing(folder.PathOf("tmp")), std::set<std::string>{});
        EXPECT_EQ(hzl_test::FolderListing(folder.PathOf("")), (std::set<std::string>{"out.exe", "tmp"}));
        const test_support::Bytes output = folder.ReadFile("out.exe").value_or(test_support::Bytes{});
        EXPECT_EQ(std::string(output.begin(), output.end()), OldOutput);
    }

    test_support::ScratchFolder folder;
    SilentServer silent;
};

TEST_F(SignerDeadline, SilentTimeStampServerEndsTheBuildAtTheDeadline) {
    const auto started = Clock::now();
    const auto build = StartBuild({"--sign-timeout", "2"});
    ASSERT_TRUE(build->WaitFor(30)) << "hzl build still running after 30 s";
    const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
    EXPECT_GE(seconds, 2.0);
    EXPECT_LT(seconds, 20.0);
    const hzl_test::ProcessResult& result = build->Result();
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_NE(result.err.find(": signing with osslsigncode, time stamp from " + silent.Url() +
                              ": no end within 2 s (--sign-timeout); it was stopped\n"),
              std::string::npos)
        << result.err;
    ExpectNothingLeft();
}

// The signer waits on the silent server far longer than the test does; SIGTERM
// comes once it runs.
TEST_F(SignerDeadline, SigtermWhileTheSignerWaitsLeavesNoProcessAndNoWorkFile) {
    const auto build = StartBuild({});
    const auto giveUp = Clock::now() + std::chrono::seconds(30);
    while (hzl_test::ProcessesNaming("osslsigncode sign").empty() ||
           hzl_test::ProcessesNaming(folder.PathOf("tmp/hzl-signing")).empty()) {
        ASSERT_TRUE(Clock::now() < giveUp) << "the signer did not start";
        ASSERT_FALSE(build->WaitFor(0.05)) << build->Result().err;
    }
    const auto signalled = Clock::now();
    ASSERT_EQ(::kill(build->Pid(), SIGTERM), 0);
    ASSERT_TRUE(build->WaitFor(20)) << "hzl build still running 20 s after SIGTERM";
    EXPECT_LT(std::chrono::duration<double>(Clock::now() - signalled).count(), 10.0);
    const hzl_test::ProcessResult& result = build->Result();
    EXPECT_EQ(result.exitCode, 1) << result.err;
    EXPECT_EQ(result.err.rfind("hzl: build stopped: SIGTERM while waiting for " + folder.PathOf("tmp/hzl-signing"), 0),
              0u)
        << result.err;
    EXPECT_NE(result.err.find(": signing with osslsigncode, time stamp from " + silent.Url() + "; " +
                              folder.PathOf("out.exe") + " was not written\n"),
              std::string::npos)
        << result.err;
    ExpectNothingLeft();
}

}  // namespace
}  // namespace signing_test
