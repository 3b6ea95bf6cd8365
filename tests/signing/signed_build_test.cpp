// hzl build with signing options, end to end on the sample payload: a build
// signed with a key in a SoftHSM2 token and time-stamped signs every program
// inside before packing and the result last, osslsigncode accepts it, and
// scripts/verify-release.sh finds it to be the unsigned build with signatures
// added (and finds a release that is not, or one with bytes hidden in its
// certificate table). A faulty signing setup is refused before anything is
// written, a token's after a trial signing; a signer that fails on a terminal
// fails at once. A signing command is handed every program under its own name
// in a private folder, and when it fails its standard error says why.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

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

std::set<std::string> FolderNames(const std::string& folder) {
    std::set<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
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
        // The programs inside are signed as copies under their own names, the
        // pre-installer under the output's.
        {"the programs inside only",
         "case {} in */stamped-by-command.exe) stamp=;; *) stamp='" + stamp + "';; esac; " + sign,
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

// A signing command that, like a client that picks the format by the extension,
// refuses a name that is not a program's and records the names and the rights of
// their folders; its standard error, not its notes on stdout, says why it fails.
std::string SigningScript(const SigningEnvironment& environment, const std::string& name, const std::string& log) {
    const std::string path = environment.folder.PathOf(name);
    std::ofstream(path) << "#!/bin/sh\n"
                           "echo 'Signing client 1.0'; echo 'Reading the profile'; echo 'Connecting'\n"
                           "case \"$1\" in *.exe|*.dll) ;; *) echo \"refused: $1 is not named as a program\" >&2; exit 3;; esac\n"
                           "printf '%s %s\\n' \"$(stat -c %a \"$(dirname \"$1\")\")\" \"$1\" >> '" + log + "'\n"
                           "osslsigncode sign -pkcs12 '" + environment.pkcs12 + "' -readpass '" + environment.passwordFile +
                           "' -h sha256 -in \"$1\" -out \"$1.new\" >/dev/null && mv \"$1.new\" \"$1\"\n";
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

std::vector<std::string> LogLines(const std::string& path) {
    std::ifstream log(path);
    std::vector<std::string> lines;
    for (std::string line; std::getline(log, line);) lines.push_back(line);
    return lines;
}

TEST_F(SignedBuild, SigningCommandGetsEveryProgramUnderItsOwnNameInAPrivateFolder) {
    const SigningEnvironment& environment = Environment();
    const std::string log = environment.folder.PathOf("names.log");
    const std::string script = SigningScript(environment, "name-checking signer", log);
    const std::string releaseFolder = environment.folder.PathOf("named release");
    fs::create_directory(releaseFolder);
    const std::string output = releaseFolder + "/Vendra Setup.exe";
    const hzl::SignerResult built = RunTool(Joined(BuildCommand(output), {"--sign-command", "'" + script + "' {}"}));
    ASSERT_EQ(built.exitStatus, 0) << built.output;

    std::multiset<std::string> names;
    for (const std::string& line : LogLines(log)) {
        SCOPED_TRACE(line);
        EXPECT_EQ(line.substr(0, 4), "700 ");  // the folder's rights: only this account's
        names.insert(fs::path(line.substr(4)).filename().string());
    }
    EXPECT_EQ(names, (std::multiset<std::string>{"Quorvel.exe", "Vigil.exe", "Scan32.dll", "Setup.exe",
                                                 "Vendra Setup.exe"}));
    // The program was signed in a folder beside it, which is gone again.
    EXPECT_EQ(FolderNames(releaseFolder), (std::set<std::string>{"Vendra Setup.exe"}));
    const hzl::SignerResult tested = RunTool({HZL_EXECUTABLE, "test", output});
    EXPECT_EQ(tested.exitStatus, 0) << tested.output;
    EXPECT_NE(tested.output.find(output + ": signature matches"), std::string::npos) << tested.output;
}

TEST_F(SignedBuild, FailingSigningCommandIsNamedWithItsStandardError) {
    const SigningEnvironment& environment = Environment();
    const std::string log = environment.folder.PathOf("refusing.log");
    const std::string script = SigningScript(environment, "refusing signer", log);
    const std::string output = environment.folder.PathOf("refused-name.txt");
    // The output's name is no program's: the command refuses it, after the inner programs.
    const hzl::SignerResult built = RunTool(Joined(BuildCommand(output), {"--sign-command", "'" + script + "' {}"}));
    EXPECT_EQ(built.exitStatus, 1) << built.output;
    EXPECT_NE(built.output.find("refused-name.txt: the signing command failed (exit 3): refused: "), std::string::npos)
        << built.output;
    EXPECT_NE(built.output.find("/refused-name.txt is not named as a program\n"), std::string::npos) << built.output;
    EXPECT_EQ(built.output.find("Signing client"), std::string::npos) << built.output;
    EXPECT_EQ(LogLines(log).size(), 4u);
    EXPECT_FALSE(fs::exists(output));
    for (const fs::directory_entry& entry : fs::directory_iterator(environment.folder.PathOf("")))
        EXPECT_TRUE(entry.path().filename().string().rfind("hzl-signing", 0) == std::string::npos &&
                    entry.path().extension() != ".hzltmp")
            << entry.path();
}

// On a terminal, a token signer with a wrong PIN must not ask for another one:
// the trial signing before the build fails at once, naming the option.
TEST_F(SignedBuild, SignerWithAWrongPinFailsAtOnceOnATerminal) {
    const SigningEnvironment& environment = Environment();
    const std::string output = environment.folder.PathOf("wrong-pin.exe");
    std::vector<std::string> options = TokenOptions(environment);
    options.back() = environment.token->WrongPinFile();
    const hzl_test::ProcessResult failed =
        hzl_test::RunProcessOnTerminal(Joined(BuildCommand(output), options), environment.folder.PathOf(""));
    EXPECT_EQ(failed.exitCode, 2) << failed.out;
    EXPECT_NE(failed.out.find("hzl: the token refuses the PIN in --password-file " + environment.token->WrongPinFile()),
              std::string::npos)
        << failed.out;
    EXPECT_FALSE(fs::exists(output));
}

// PIN, token, key and certificate that do not belong together are found by a
// trial signing of a scratch copy of the stub, before anything is packed: the
// refusal names hzl's options, and the scratch copy is gone.
TEST_F(SignedBuild, FaultyTokenSetupIsRefusedBeforePacking) {
    const SigningEnvironment& environment = Environment();
    struct Fault {
        const char* name;
        const char* option;  // the one of TokenOptions replaced
        std::string value;
        std::string refusal;
    };
    const std::string pinFile = environment.token->WrongPinFile();
    const std::string otherToken = "pkcs11:token=no-such-token;object=signer;type=private";
    const std::string otherKey = "pkcs11:token=hzl-test;object=no-such-key;type=private";
    const std::vector<Fault> faults = {
        {"wrong PIN", "--password-file", pinFile, "the token refuses the PIN in --password-file " + pinFile},
        {"wrong token label", "--key", otherToken,
         "--key " + otherToken + ": --pkcs11-module " + SoftHsmModule + " finds no token of that label (token=)"},
        {"wrong key label", "--key", otherKey, "--key " + otherKey + ": the token holds no such private key (object=, id=)"},
        {"certificate of another key", "--cert", environment.cert,
         "--cert " + environment.cert + " is not the certificate of the key --key " + environment.token->KeyUri()},
    };
    for (const Fault& fault : faults) {
        SCOPED_TRACE(fault.name);
        std::vector<std::string> options = TokenOptions(environment);
        *(std::find(options.begin(), options.end(), fault.option) + 1) = fault.value;
        const std::string temporary = environment.folder.PathOf(std::string("tmp for ") + fault.name);
        fs::create_directory(temporary);
        const std::string output = environment.folder.PathOf("refused token.exe");
        const hzl::SignerResult refused =
            RunTool(Joined({"env", "TMPDIR=" + temporary}, Joined(BuildCommand(output), options)));
        EXPECT_EQ(refused.exitStatus, 2);
        EXPECT_EQ(refused.output, "hzl: " + fault.refusal + "\nhzl: nothing was written\n");
        EXPECT_FALSE(fs::exists(output));
        EXPECT_TRUE(fs::is_empty(temporary));
    }
}

}  // namespace
}  // namespace signing_test
