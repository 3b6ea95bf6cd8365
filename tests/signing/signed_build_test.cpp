// hzl build with signing options, end to end on the sample payload: a build
// signed with a key in a SoftHSM2 token and time-stamped signs every program
// inside before packing and the result last, osslsigncode accepts it, and
// scripts/verify-release.sh finds it to be the unsigned build with signatures
// added (and finds a release that is not, or one with bytes hidden in its
// certificate table). A faulty signing setup is refused
// before anything is written; a signer that fails on a terminal fails at once.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "pe/pe_image.h"
#include "run_process.h"
#include "signing_environment.h"

namespace signing_test {
namespace {

namespace fs = std::filesystem;

const std::string Stub = PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";

std::vector<std::string> BuildCommand(const std::string& output) {
    return {HZL_EXECUTABLE, "build", SAMPLE_MANIFEST, "--payload-dir", SAMPLE_PAYLOAD_DIR, "--stub", Stub, "-o", output};
}

std::vector<std::string> TokenOptions(const SigningEnvironment& environment) {
    return {"--pkcs11-module", SoftHsmModule,     "--key", environment.token->KeyUri(), "--cert",
            environment.token->Certificate(), "--password-file", environment.token->PinFile()};
}

std::vector<std::string> Joined(std::vector<std::string> first, const std::vector<std::string>& second) {
    first.insert(first.end(), second.begin(), second.end());
    return first;
}

class SignedBuild : public ::testing::Test {
protected:
    void SetUp() override {
        if (!fs::exists(Stub) || !fs::exists(SAMPLE_PAYLOAD_DIR)) GTEST_SKIP() << "no Windows build: " << Stub;
    }
};

TEST_F(SignedBuild, TokenSignedTimeStampedBuildSignsEveryProgramAndVerifiesAsTheUnsignedBuild) {
    const SigningEnvironment& environment = Environment();
    const std::string output = environment.folder.PathOf("token-release.exe");
    const std::string url = environment.timeStamps->Url();
    const hzl::SignerResult built =
        RunTool(Joined(Joined(BuildCommand(output), TokenOptions(environment)), {"--timestamp-url", url}));
    ASSERT_EQ(built.exitStatus, 0) << built.output;
    EXPECT_NE(built.output.find("signed: yes (Authenticode, SHA-256, PKCS#11 token), time stamps from " + url + "\n"),
              std::string::npos)
        << built.output;

    const hzl::SignerResult tested = RunTool({HZL_EXECUTABLE, "test", output});
    EXPECT_EQ(tested.exitStatus, 0) << tested.output;
    for (const char* row : {": signature matches", ": row Test1 (Quorvel.ex_): signature matches",
                            ": row Test2 (Vigil.ex_): signature matches", ": row Test8 (Scan32.dl_): signature matches",
                            ": row Test15 (Setup.ex_): signature matches"})
        EXPECT_NE(tested.output.find(output + row), std::string::npos) << row << " in\n" << tested.output;

    const hzl::SignerResult verified =
        RunTool({"osslsigncode", "verify", "-CAfile", environment.pki->AuthorityCertificate(), "-TSA-CAfile",
                 environment.pki->AuthorityCertificate(), "-in", output});
    EXPECT_EQ(verified.exitStatus, 0) << verified.output;
    EXPECT_NE(verified.output.find("Timestamp Server Signature verification: ok"), std::string::npos) << verified.output;

    const std::vector<std::string> verifyRelease = {"env", "HZL=" HZL_EXECUTABLE, VERIFY_RELEASE_SCRIPT, output,
                                                    SAMPLE_MANIFEST, "--payload-dir", SAMPLE_PAYLOAD_DIR, "--stub", Stub};
    const hzl::SignerResult reproduced = RunTool(verifyRelease);
    EXPECT_EQ(reproduced.exitStatus, 0) << reproduced.output;
    EXPECT_NE(reproduced.output.find("verified: " + output + " is the unsigned build of " SAMPLE_MANIFEST
                                     " (16 rows) with 5 signatures added\n"),
              std::string::npos)
        << reproduced.output;

    // The same release against sources of which one differs.
    const std::string otherPayload = environment.folder.PathOf("other-payload");
    fs::copy(SAMPLE_PAYLOAD_DIR, otherPayload, fs::copy_options::recursive);
    std::ofstream(otherPayload + "/Readme.txt", std::ios::app) << "one more line\r\n";
    std::vector<std::string> againstOther = verifyRelease;
    againstOther[6] = otherPayload;
    const hzl::SignerResult differs = RunTool(againstOther);
    EXPECT_EQ(differs.exitStatus, 1) << differs.output;
    EXPECT_NE(differs.output.find("verify-release: row Test5 (Readme.txt): what " + output + " carries is not " +
                                  otherPayload + "/Readme.txt once its signature is removed"),
              std::string::npos)
        << differs.output;

    // The release with 8 zero bytes and 160 bytes of text appended inside its
    // certificate table, the table's size in the header grown to match.
    const std::string hidden = environment.folder.PathOf("hidden-bytes.exe");
    fs::copy_file(output, hidden);
    const pe::PeImage image = pe::ReadPeImage(hidden);
    const std::uint32_t grownSize = image.certificateTable.size + 168;
    {
        std::fstream file(hidden, std::ios::binary | std::ios::in | std::ios::out);
        file.seekp(static_cast<std::streamoff>(image.checkSumOffset - 64 + 96 + 8 * 4 + 4));
        for (int i = 0; i < 4; ++i) file.put(static_cast<char>(grownSize >> 8 * i));
        file.seekp(0, std::ios::end);
        file << std::string(8, '\0') << std::string(160, 'X');
    }
    std::vector<std::string> againstHidden = verifyRelease;
    againstHidden[3] = hidden;
    const hzl::SignerResult refused = RunTool(againstHidden);
    EXPECT_EQ(refused.exitStatus, 1) << refused.output;
    EXPECT_NE(refused.output.find("verify-release: hzl test " + hidden + " failed: hzl: " + hidden +
                                  ": signature does NOT match the file: 168 bytes in the certificate table follow "
                                  "its signature, which does not cover them\n"),
              std::string::npos)
        << refused.output;
}

TEST_F(SignedBuild, FaultySigningSetupIsRefusedAndNothingIsWritten) {
    const SigningEnvironment& environment = Environment();
    const std::string output = environment.folder.PathOf("refused.exe");
    const hzl::SignerResult refused =
        RunTool(Joined(BuildCommand(output), {"--cert", environment.cert, "--key", environment.encryptedKey}));
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.output, "hzl: the key " + environment.encryptedKey +
                                  " is encrypted and needs --password-file\nhzl: nothing was written\n");
    EXPECT_FALSE(fs::exists(output));

    const hzl::SignerResult twice =
        RunTool(Joined(BuildCommand(output), {"--pkcs12", environment.pkcs12, "--pkcs12", environment.pkcs12}));
    EXPECT_EQ(twice.exitStatus, 2);
    EXPECT_NE(twice.output.find("hzl: --pkcs12 is given twice\n"), std::string::npos) << twice.output;
    EXPECT_FALSE(fs::exists(output));
}

// hzl manifest checks a signing setup as build does, for a release script to
// run before it builds anything.
TEST_F(SignedBuild, ManifestCommandChecksTheSigningSetup) {
    const SigningEnvironment& environment = Environment();
    const std::vector<std::string> check = {HZL_EXECUTABLE, "manifest", SAMPLE_MANIFEST};
    const hzl::SignerResult refused = RunTool(Joined(check, {"--cert", environment.cert, "--key", environment.encryptedKey}));
    EXPECT_EQ(refused.exitStatus, 2);
    EXPECT_EQ(refused.output, "hzl: the key " + environment.encryptedKey + " is encrypted and needs --password-file\n");
    const hzl::SignerResult accepted = RunTool(Joined(check, {"--cert", environment.cert, "--key", environment.key}));
    EXPECT_EQ(accepted.exitStatus, 0) << accepted.output;
    EXPECT_EQ(accepted.output, "");
}

// A signer that is not installed is named with the package that brings it,
// before anything is packed or written.
TEST_F(SignedBuild, MissingSignerIsNamedWithItsPackageBeforeAnyWork) {
    const SigningEnvironment& environment = Environment();
    const std::string output = environment.folder.PathOf("no-signer.exe");
    const std::string empty = environment.folder.PathOf("empty-folder");
    fs::create_directories(empty);
    const struct {
        const char* name;
        std::string environmentSetting;
        std::vector<std::string> options;
        std::string message;
    } cases[] = {
        {"PEM key without osslsigncode", "PATH=" + empty, {"--cert", environment.cert, "--key", environment.key},
         "signing with a PEM key file runs osslsigncode, which is not on PATH: install the package osslsigncode"},
        {"time stamp of a signing command without osslsigncode", "PATH=" + empty,
         {"--sign-command", "true {}", "--timestamp-url", environment.timeStamps->Url()},
         "--timestamp-url runs osslsigncode, which is not on PATH: install the package osslsigncode"},
        {"token without the PKCS#11 engine", "OPENSSL_ENGINES=" + empty, TokenOptions(environment),
         "--pkcs11-module needs OpenSSL's PKCS#11 engine, which is not in " + empty +
             ": install the package libengine-pkcs11-openssl"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const hzl::SignerResult refused =
            RunTool(Joined(Joined({"env", c.environmentSetting}, BuildCommand(output)), c.options));
        EXPECT_EQ(refused.exitStatus, 2);
        EXPECT_EQ(refused.output, "hzl: " + c.message + "\nhzl: nothing was written\n");
        EXPECT_FALSE(fs::exists(output));
    }
}

// The summary says what the signed files carry: a signing command that adds
// time stamps of its own, to every file or to the programs inside only, gets
// them counted, though hzl was given no --timestamp-url.
TEST_F(SignedBuild, SummaryReadsTheTimeStampsFromTheSignedFiles) {
    const SigningEnvironment& environment = Environment();
    const std::string sign = "osslsigncode sign -certs " + environment.cert + " -key " + environment.key +
                             " -h sha256 $stamp -in {} -out {}.new && mv {}.new {}";
    const std::string stamp = "-ts " + environment.timeStamps->Url();
    const struct {
        const char* name;
        std::string command;
        std::string line;
    } cases[] = {
        {"every file", "stamp='" + stamp + "'; " + sign,
         "signed: yes (Authenticode, SHA-256, signing command), time stamps on every signature, from the signing "
         "command\n"},
        // The programs inside are signed as copies named N.exe; the pre-installer
        // as the build's temporary file beside the output.
        {"the programs inside only", "case {} in *.exe) stamp='" + stamp + "';; *) stamp=;; esac; " + sign,
         "signed: yes (Authenticode, SHA-256, signing command), time stamps on 4 of 5 signatures: the others stop "
         "verifying when the certificate expires\n"},
        {"no file", "stamp=; " + sign,
         "signed: yes (Authenticode, SHA-256, signing command), no time stamp: the signatures stop verifying when the "
         "certificate expires\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string output = environment.folder.PathOf("stamped-by-command.exe");
        const hzl::SignerResult built = RunTool(Joined(BuildCommand(output), {"-f", "--sign-command", c.command}));
        ASSERT_EQ(built.exitStatus, 0) << built.output;
        EXPECT_NE(built.output.find(c.line), std::string::npos) << built.output;
    }
}

// On a terminal, a token signer with a wrong PIN must not ask for another one:
// the build fails at once, naming the file it was signing.
TEST_F(SignedBuild, SignerWithAWrongPinFailsAtOnceOnATerminal) {
    const SigningEnvironment& environment = Environment();
    const std::string output = environment.folder.PathOf("wrong-pin.exe");
    std::vector<std::string> options = TokenOptions(environment);
    options.back() = environment.token->WrongPinFile();
    const hzl_test::ProcessResult failed =
        hzl_test::RunProcessOnTerminal(Joined(BuildCommand(output), options), environment.folder.PathOf(""));
    EXPECT_EQ(failed.exitCode, 1) << failed.out;
    EXPECT_NE(failed.out.find("hzl: build failed: signing " SAMPLE_PAYLOAD_DIR "/Quorvel.exe: "), std::string::npos)
        << failed.out;
    EXPECT_NE(failed.out.find("Login failed"), std::string::npos) << failed.out;
    EXPECT_FALSE(fs::exists(output));
}

}  // namespace
}  // namespace signing_test
