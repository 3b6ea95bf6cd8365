// Under Wine: hzl.exe, whose signature check is the system's CryptoAPI, agrees
// with the Linux hzl on a signed, time-stamped pre-installer and on the same
// file with a payload byte flipped; and the signed, time-stamped sample does its
// complete run, as the unsigned one does; a signing command hzl.exe runs gets the
// program's real name and is heard when it fails. Skipped, saying why, when Wine or the
// Windows build is missing.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "signing_environment.h"
#include "wine_session.h"

namespace signing_test {
namespace {

constexpr int RunWaitSeconds = 180;
constexpr int BoxWaitSeconds = 60;

class SignaturesUnderWine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        if (!std::filesystem::exists(HZL_WIN32_EXECUTABLE))
            skipReason = std::string("no Windows build at ") + HZL_WIN32_EXECUTABLE;
        else if (Environment().sample.empty())
            skipReason = "no Windows build: " PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";
        else
            skipReason = wine_test::WineSession::MissingTool();
        if (!skipReason.empty()) return;
        startFailure = session.Start(WINE_WORK_DIR);
        signedSample = Environment().CopyOfSample("signed-for-wine.exe");
        hzl::SigningOptions options = Environment().PemOptions();
        options.timestampUrl = Environment().timeStamps->Url();
        hzl::SignPeFile(options, signedSample);
    }

    static void TearDownTestSuite() { session.Stop(); }

    void SetUp() override {
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
        ASSERT_EQ(startFailure, "") << "the Wine session did not start";
    }

    // hzl.exe's exit status and output (standard output and error together).
    static hzl::SignerResult WindowsHzl(const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {"env", "WINEPREFIX=" + session.Prefix(), "WINEDEBUG=-all", "wine",
                                            HZL_WIN32_EXECUTABLE};
        command.insert(command.end(), arguments.begin(), arguments.end());
        hzl::SignerResult result = RunTool(command);
        result.output = wine_test::WithoutCarriageReturns(result.output);
        return result;
    }

    static inline std::string skipReason, startFailure, signedSample;
    static inline wine_test::WineSession session;
};

// The verdict and the time stamp are the same words on both; names may be
// spelt by each system's own rules, so only the common name is compared.
TEST_F(SignaturesUnderWine, WindowsHzlSeesTheSignatureAsTheLinuxHzlDoes) {
    const hzl::SignerResult linux = RunTool({HZL_EXECUTABLE, "list", signedSample});
    const hzl::SignerResult windows = WindowsHzl({"list", signedSample});
    ASSERT_EQ(windows.exitStatus, 0) << windows.output;
    auto line = [](const std::string& text, const std::string& start) {
        const std::size_t at = text.find(start);
        return at == std::string::npos ? "(no line " + start + ")" : text.substr(at, text.find('\n', at) - at);
    };
    for (const char* start : {"             signature matches", "             valid:", "             time stamp:"})
        EXPECT_EQ(line(windows.output, start), line(linux.output, start));
    EXPECT_NE(line(windows.output, "             signer:").find("CN=Vendra Test Signer"), std::string::npos)
        << windows.output;

    const hzl::SignerResult unchanged = WindowsHzl({"test", signedSample});
    EXPECT_EQ(unchanged.exitStatus, 0) << unchanged.output;
    EXPECT_NE(unchanged.output.find(": signature matches (SHA-256)\n"), std::string::npos) << unchanged.output;

    std::ifstream in(signedSample, std::ios::binary);
    std::vector<char> bytes{std::istreambuf_iterator<char>(in), {}};
    bytes[bytes.size() / 2] ^= 1;
    const std::string flipped = Environment().folder.PathOf("flipped-for-wine.exe");
    std::ofstream(flipped, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const hzl::SignerResult tested = WindowsHzl({"test", flipped});
    EXPECT_EQ(tested.exitStatus, 1) << tested.output;
    EXPECT_NE(tested.output.find(": signature does NOT match the file: the SHA-256 digest of the image differs"),
              std::string::npos)
        << tested.output;
}

TEST_F(SignaturesUnderWine, SignedAndTimeStampedSampleDoesTheCompleteRun) {
    const std::string log = Environment().folder.PathOf("run.log");
    const pid_t process = session.Launch(signedSample, "", "-all", log);
    EXPECT_TRUE(session.AnswerBox("Quorvel Setup", "", BoxWaitSeconds)) << "Setup.exe did not show its box";
    EXPECT_EQ(session.WaitFor(process, log, RunWaitSeconds).exitCode, 0) << wine_test::ReadWholeFile(log);
}

// hzl.exe hands a signing command (run by cmd.exe) the program under its own
// name, and shows what the command wrote to its standard error when it fails,
// not its notes on standard output.
TEST_F(SignaturesUnderWine, SigningCommandGetsTheRealNameAndItsErrorIsShown) {
    const std::string log = Environment().folder.PathOf("wine-names.log");
    const std::string script = Environment().folder.PathOf("refusing signer.cmd");
    std::ofstream(script) << "@echo off\r\n"
                             "echo Signing client 1.0\r\n"
                             "echo %~nx1>> \"" << wine_test::WineSession::WindowsPath(log) << "\"\r\n"
                             "echo refused: %~nx1 is not signed here 1>&2\r\n"
                             "exit /b 3\r\n";
    const std::string output = Environment().folder.PathOf("wine-refused.exe");
    const std::string signCommand = std::string(1, '"').append(wine_test::WineSession::WindowsPath(script)).append("\" {}");
    const hzl::SignerResult built =
        WindowsHzl({"build", SAMPLE_MANIFEST, "--payload-dir", SAMPLE_PAYLOAD_DIR, "--stub", Environment().sample, "-o",
                    output, "--sign-command", signCommand});
    EXPECT_EQ(built.exitStatus, 1) << built.output;
    EXPECT_NE(built.output.find("Quorvel.exe: the signing command failed (exit 3): refused: Quorvel.exe is not signed here\n"),
              std::string::npos)
        << built.output;
    EXPECT_EQ(built.output.find("Signing client"), std::string::npos) << built.output;
    EXPECT_EQ(wine_test::WithoutCarriageReturns(wine_test::ReadWholeFile(log)), "Quorvel.exe\n");
    EXPECT_FALSE(std::filesystem::exists(output));
}

}  // namespace
}  // namespace signing_test
