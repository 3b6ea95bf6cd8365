// A signed release of the sample payload, made as a vendor makes one: a throwaway
// self-signed code-signing certificate (openssl, in the test's work folder), in a
// PKCS#12 file whose password is in a file of its own, and
// scripts/make-preinstaller.sh. Then: osslsigncode accepts the signature of the
// pre-installer and of every PE image inside it (unpacked from its containers);
// the password is nowhere in the build folder; and the signed pre-installer does
// the complete run under Wine, writing a Setup.exe that is signed too.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pe_image.h"
#include "wine_session.h"

namespace {

namespace fs = std::filesystem;
using wine_test::WineSession;

constexpr int kRunWaitSeconds = 180;
constexpr int kBoxWaitSeconds = 60;
constexpr const char* kPassword = "correct horse battery staple 7";

const fs::path kWork = RELEASE_WORK_DIR "/signed";
const fs::path kProgram = kWork / "Vendra-signed.exe";
const fs::path kBuild = kWork / "build";

bool OnPath(const std::string& tool) {
    return std::system(("command -v '" + tool + "' >/dev/null 2>&1").c_str()) == 0;
}

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const fs::path& path) {
    std::string quoted = path.string();
    quoted.insert(quoted.begin(), '\'');
    quoted.push_back('\'');
    return quoted;
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// The certificate and its key, for code signing, valid from yesterday for a month.
std::string MakeCertificate() {
    WriteFile(kWork / "password.txt", std::string(kPassword) + "\n");
    const std::string make =
        "cd " + Quoted(kWork) +
        " && openssl req -x509 -newkey rsa:2048 -nodes -keyout key.pem -out cert.pem -days 30"
        " -subj '/CN=Vendra test signer' -addext extendedKeyUsage=codeSigning"
        " -addext keyUsage=digitalSignature >openssl.log 2>&1"
        " && openssl pkcs12 -export -in cert.pem -inkey key.pem -out signer.p12"
        " -passout file:password.txt >>openssl.log 2>&1 && rm key.pem";
    return Shell(make) == 0 ? "" : "openssl could not make the certificate: " +
                                     wine_test::ReadWholeFile((kWork / "openssl.log").string());
}

// Writes every PE image among the program's FILE resources to `folder`, unpacked
// from its container where it is one; returns their paths.
std::vector<fs::path> PayloadImages(const fs::path& program, const fs::path& folder) {
    fs::create_directories(folder);
    std::vector<fs::path> images;
    for (const auto& resource : wine_test::ReadPeImage(program.string()).resources) {
        if (resource.type != "FILE") continue;
        const std::string bytes(resource.bytes.begin(), resource.bytes.end());
        fs::path file = folder / resource.name;
        if (bytes.compare(0, 4, "!HZL") == 0) {
            WriteFile(folder / (resource.name + ".packed"), bytes);
            EXPECT_EQ(Shell(std::string(HZL_EXECUTABLE) + " unpack -f -o " + Quoted(file) + " " +
                          Quoted(folder / (resource.name + ".packed")) + " >/dev/null"),
                      0)
                << resource.name;
        } else {
            WriteFile(file, bytes);
        }
        if (wine_test::ReadWholeFile(file.string()).compare(0, 2, "MZ") == 0) images.push_back(file);
    }
    return images;
}

// osslsigncode's verdict on a file's signature, with the test certificate as the
// one trusted root.
bool SignatureAccepted(const fs::path& file) {
    return Shell("osslsigncode verify -CAfile " + Quoted(kWork / "cert.pem") + " -in " + Quoted(file) +
               " >" + Quoted(file.string() + ".verify.log") + " 2>&1") == 0;
}

class SignedRelease : public testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* tool : {"openssl", "osslsigncode", "i686-w64-mingw32-g++-win32", "chmcmd"}) {
            if (!OnPath(tool)) skipReason_ = std::string(tool) + " is not installed";
        }
        if (skipReason_.empty()) skipReason_ = WineSession::MissingTool();
        if (!skipReason_.empty()) return;

        fs::remove_all(kWork);
        fs::create_directories(kWork);
        setupFailure_ = MakeCertificate();
        if (!setupFailure_.empty()) return;
        // A 2-core machine builds with both cores; a bigger one leaves room for other tests.
        setenv("CMAKE_BUILD_PARALLEL_LEVEL", std::to_string(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)).c_str(), 0);
        const std::string make = std::string(SOURCE_DIR) + "/scripts/make-preinstaller.sh " + SAMPLE_MANIFEST +
                                 " -o " + Quoted(kProgram) + " --build-dir " + Quoted(kBuild) + " --pkcs12 " +
                                 Quoted(kWork / "signer.p12") + " --password-file " +
                                 Quoted(kWork / "password.txt") + " >" + Quoted(kWork / "make.log") + " 2>&1";
        makeExitCode_ = Shell(make);
        if (makeExitCode_ != 0) return;
        startFailure_ = session_.Start((kWork / "wine").string());
    }

    static void TearDownTestSuite() { session_.Stop(); }

    void SetUp() override {
        if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
        ASSERT_EQ(setupFailure_, "");
        ASSERT_EQ(makeExitCode_, 0) << wine_test::ReadWholeFile((kWork / "make.log").string());
    }

    static WineSession session_;
    static std::string skipReason_;
    static std::string setupFailure_;
    static std::string startFailure_;
    static int makeExitCode_;
};

WineSession SignedRelease::session_;
std::string SignedRelease::skipReason_;
std::string SignedRelease::setupFailure_;
std::string SignedRelease::startFailure_;
int SignedRelease::makeExitCode_ = -1;

TEST_F(SignedRelease, SummarySaysSignedAndTheSignatureOfTheProgramIsAccepted) {
    const std::string summary = wine_test::ReadWholeFile((kWork / "make.log").string());
    EXPECT_NE(summary.find("signed: yes (Authenticode, SHA-256)"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Setup.ex_"), std::string::npos) << summary;
    EXPECT_TRUE(SignatureAccepted(kProgram)) << wine_test::ReadWholeFile(kProgram.string() + ".verify.log");
}

TEST_F(SignedRelease, EveryPeImageOfThePayloadIsSignedBeforeItIsPacked) {
    const std::vector<fs::path> images = PayloadImages(kProgram, kWork / "payload");
    // Quorvel.exe, Vigil.exe, Scan32.dll and Setup.exe.
    EXPECT_EQ(images.size(), 4u);
    for (const fs::path& image : images) {
        EXPECT_TRUE(SignatureAccepted(image)) << image << ": " << wine_test::ReadWholeFile(image.string() + ".verify.log");
    }
}

TEST_F(SignedRelease, ThePasswordIsNowhereInTheBuildFolder) {
    EXPECT_NE(Shell("grep -rqF " + Quoted(kPassword) + " " + Quoted(kBuild)), 0)
        << "the password is written in " << kBuild;
}

TEST_F(SignedRelease, TheSignedProgramDoesTheCompleteRunUnderWine) {
    ASSERT_EQ(startFailure_, "") << "the Wine session did not start";
    const fs::path staging = fs::path(session_.TempFolder()) / "Inst-Vendra";
    const fs::path installed = fs::path(session_.LocalAppData()) / "Vendra" / "Quorvel";
    const std::string log = (kWork / "run.log").string();

    const pid_t process = session_.Launch(kProgram.string(), "", "-all", log);
    EXPECT_EQ(session_.WaitFor(process, log, kRunWaitSeconds).exitCode, 0);

    // What it writes is what it carries; the Setup.exe it expands and starts is signed.
    const std::string packedSetup = wine_test::ReadWholeFile((staging / "Setup.ex_").string());
    EXPECT_EQ(packedSetup.compare(0, 4, "!HZL"), 0);
    EXPECT_TRUE(SignatureAccepted(staging / "Setup.exe"))
        << wine_test::ReadWholeFile((staging / "Setup.exe").string() + ".verify.log");
    EXPECT_TRUE(session_.AnswerBox("Quorvel Setup", (kWork / "setup-box.png").string(), kBoxWaitSeconds))
        << "Setup.exe did not show its box";
    const std::string installLog = wine_test::ReadWholeFile((installed / "install.log").string());
    EXPECT_NE(installLog.find("Result: OK"), std::string::npos) << installLog;
    EXPECT_TRUE(SignatureAccepted(installed / "Quorvel.exe"));
}

}  // namespace
