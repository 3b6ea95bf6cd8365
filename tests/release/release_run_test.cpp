// Pre-installers made as a vendor makes them, with scripts/make-preinstaller.sh.
//
// The sample payload, signed with a throwaway self-signed code-signing certificate
// (openssl, in the test's work folder) in a PKCS#12 file whose password is in a
// file of its own: osslsigncode accepts the signature of the pre-installer and of
// every PE image inside it (unpacked from its containers); the password is nowhere
// in the build folder; and the signed pre-installer does the complete run under
// Wine, writing a Setup.exe that is signed too.
//
// Another payload, unsigned, with names from the whole ANSI code page: the
// program writes each file under its Windows name and starts its setup program
// (here hzl.exe, which ends by itself).
//
// The example product the packages carry, built with the shipped stub as the
// man page's first example builds it: its Setup.exe runs and leaves its marker.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>

#include "pe/pe_image.h"
#include "wine_session.h"

namespace {

namespace fs = std::filesystem;
using wine_test::WineSession;

constexpr int kRunWaitSeconds = 180;
constexpr int kBoxWaitSeconds = 60;
constexpr const char* kPassword = "correct horse battery staple 7";

const fs::path kWork = RELEASE_WORK_DIR "/made";
const fs::path kProgram = kWork / "Vendra-signed.exe";
const fs::path kOtherProgram = kWork / "Other.exe";
const fs::path kOtherPayload = kWork / "other-payload";
const fs::path kBuild = kWork / "build";

bool OnPath(const std::string& tool) {
    return std::system(("command -v '" + tool + "' >/dev/null 2>&1").c_str()) == 0;
}

int Shell(const std::string& command) {
    const int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// What a command writes to its standard output.
std::string ShellOutput(const std::string& command) {
    std::string output;
    if (FILE* pipe = popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, pipe)) > 0;) output.append(buffer, got);
        pclose(pipe);
    }
    return output;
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
    const pe::PeImage image = pe::ReadPeImage(program.string());
    for (const auto& resource : image.resources) {
        if (resource.type != "FILE") continue;
        const std::vector<std::uint8_t> data = pe::ReadBytes(image, resource.fileOffset, resource.size);
        const std::string bytes(data.begin(), data.end());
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

std::string MakePreinstaller(const std::string& manifest, const fs::path& out, const std::string& options,
                             const fs::path& log) {
    return std::string(SOURCE_DIR) + "/scripts/make-preinstaller.sh " + manifest + " -o " + Quoted(out) +
           " --build-dir " + Quoted(kBuild) + " " + options + " >" + Quoted(log) + " 2>&1";
}

// The rows of the other payload: resource, file name (UTF-8 here, Windows-1252 in
// the program), stored, source, content.
struct OtherRow {
    const char* resource;
    const char* file;
    const char* stored;
    const char* source;
    const char* content;
};
constexpr OtherRow kOtherRows[] = {
    {"Greeting", "Grüße€.txt", "plain", "greeting.txt", "Grüße aus dem Büro\r\n"},
    {"Notes_2", "Ça_va…Œuvre.tx_", "packed", "notes.txt", "notes, notes, notes, notes, notes\r\n"},
    {"Odd", "a..b~$%&'()+,=.dat", "plain", "odd.dat", "odd but allowed"},
};

// Its manifest, its files, and hzl.exe as its setup program.
void WriteOtherPayload() {
    fs::create_directories(kOtherPayload);
    std::string manifest = "# another payload\nproduct \"Other Payload\"\n";
    for (const OtherRow& row : kOtherRows) {
        manifest += std::string(row.resource) + " " + row.file + " " + row.stored + " " + row.source + "\n";
        WriteFile(kOtherPayload / row.source, row.content);
    }
    manifest += "Setup Setup.ex_ packed hzl.exe\n";
    WriteFile(kOtherPayload / "other.manifest", manifest);
    fs::copy_file(HZL_WIN32_EXE, kOtherPayload / "hzl.exe", fs::copy_options::overwrite_existing);
}

// The other payload's files in `folder` under the names the manifest spells, and
// Setup.exe expanded from its container.
void ExpectOtherPayloadIn(const fs::path& folder) {
    for (const OtherRow& row : kOtherRows) {
        const std::string written = wine_test::ReadWholeFile((folder / row.file).string());
        if (std::string(row.stored) == "plain") {
            EXPECT_EQ(written, row.content) << row.file;
        } else {
            EXPECT_EQ(written.compare(0, 4, "!HZL"), 0) << row.file;
        }
    }
    EXPECT_EQ(wine_test::ReadWholeFile((folder / "Setup.exe").string()), wine_test::ReadWholeFile(HZL_WIN32_EXE));
}

class ReleaseBuild : public testing::Test {
protected:
    static void SetUpTestSuite() {
        for (const char* tool : {"openssl", "osslsigncode", "i686-w64-mingw32-g++-win32", "chmcmd"}) {
            if (!OnPath(tool)) skipReason_ = std::string(tool) + " is not installed";
        }
        if (!fs::exists(HZL_WIN32_EXE)) skipReason_ = "the Windows build is missing (" HZL_WIN32_EXE ")";
        if (skipReason_.empty()) skipReason_ = WineSession::MissingTool();
        if (!skipReason_.empty()) return;

        fs::remove_all(kWork);
        fs::create_directories(kWork);
        setupFailure_ = MakeCertificate();
        if (!setupFailure_.empty()) return;
        // A 2-core machine builds with both cores; a bigger one leaves room for other tests.
        setenv("CMAKE_BUILD_PARALLEL_LEVEL", std::to_string(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)).c_str(), 0);
        makeExitCode_ = Shell(MakePreinstaller(SAMPLE_MANIFEST, kProgram,
                                               "--pkcs12 " + Quoted(kWork / "signer.p12") + " --password-file " +
                                                   Quoted(kWork / "password.txt"),
                                               kWork / "make.log"));
        if (makeExitCode_ == 0) {
            passwordFoundIn_ = ShellOutput("grep -rlF " + Quoted(kPassword) + " " + Quoted(kBuild));
        }
        // The same build folder: the host tree is built already.
        WriteOtherPayload();
        otherMakeExitCode_ = Shell(MakePreinstaller(Quoted(kOtherPayload / "other.manifest"), kOtherProgram, "",
                                                    kWork / "make-other.log"));
        startFailure_ = session_.Start((kWork / "wine").string());
    }

    static void TearDownTestSuite() { session_.Stop(); }

    void SetUp() override {
        if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
        ASSERT_EQ(setupFailure_, "");
        session_.AnswerBox("Quorvel Setup", "", 0);  // left by a failed case
        fs::remove_all(session_.TempFolder());
    }

    static void ExpectSignedBuild() {
        ASSERT_EQ(makeExitCode_, 0) << wine_test::ReadWholeFile((kWork / "make.log").string());
    }

    static fs::path Staging(const std::string& product = "Vendra") {
        return fs::path(session_.TempFolder()) / ("Inst-" + product);
    }

    static WineSession session_;
    static std::string skipReason_;
    static std::string setupFailure_;
    static std::string startFailure_;
    static int makeExitCode_;
    static int otherMakeExitCode_;
    static std::string passwordFoundIn_;  // files of the signed build that hold the password
};

WineSession ReleaseBuild::session_;
std::string ReleaseBuild::skipReason_;
std::string ReleaseBuild::setupFailure_;
std::string ReleaseBuild::startFailure_;
int ReleaseBuild::makeExitCode_ = -1;
int ReleaseBuild::otherMakeExitCode_ = -1;
std::string ReleaseBuild::passwordFoundIn_;

TEST_F(ReleaseBuild, SignedSampleSaysSoAndItsSignatureIsAccepted) {
    ExpectSignedBuild();
    const std::string summary = wine_test::ReadWholeFile((kWork / "make.log").string());
    EXPECT_NE(summary.find("signed: yes (Authenticode, SHA-256"), std::string::npos) << summary;
    EXPECT_NE(summary.find("Setup.ex_"), std::string::npos) << summary;
    EXPECT_TRUE(SignatureAccepted(kProgram)) << wine_test::ReadWholeFile(kProgram.string() + ".verify.log");
}

TEST_F(ReleaseBuild, SignedSampleHasEveryPeImageOfItsPayloadSigned) {
    ExpectSignedBuild();
    const std::vector<fs::path> images = PayloadImages(kProgram, kWork / "payload");
    // Quorvel.exe, Vigil.exe, Scan32.dll and Setup.exe.
    EXPECT_EQ(images.size(), 4u);
    for (const fs::path& image : images) {
        EXPECT_TRUE(SignatureAccepted(image)) << image << ": " << wine_test::ReadWholeFile(image.string() + ".verify.log");
    }
}

TEST_F(ReleaseBuild, SignedSampleLeftThePasswordNowhereInTheBuildFolder) {
    ExpectSignedBuild();
    EXPECT_EQ(passwordFoundIn_, "") << "the password is written in these files";
}

TEST_F(ReleaseBuild, SignedSampleDoesTheCompleteRunUnderWine) {
    ExpectSignedBuild();
    ASSERT_EQ(startFailure_, "") << "the Wine session did not start";
    const fs::path staging = Staging();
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

// hzl names the files from the program's own payload table, as the program does.
TEST_F(ReleaseBuild, AnotherPayloadIsExtractedByHzlUnderTheSameNames) {
    ASSERT_EQ(otherMakeExitCode_, 0) << wine_test::ReadWholeFile((kWork / "make-other.log").string());
    const fs::path extracted = kWork / "other-extracted";
    fs::remove_all(extracted);

    ASSERT_EQ(Shell(std::string(HZL_EXECUTABLE) + " extract -o " + Quoted(extracted) + " " + Quoted(kOtherProgram)), 0);

    ExpectOtherPayloadIn(extracted);
}

TEST_F(ReleaseBuild, AnotherPayloadIsWrittenUnderItsWindowsNames) {
    ASSERT_EQ(otherMakeExitCode_, 0) << wine_test::ReadWholeFile((kWork / "make-other.log").string());
    const std::string summary = wine_test::ReadWholeFile((kWork / "make-other.log").string());
    EXPECT_NE(summary.find("signed: no"), std::string::npos) << summary;
    ASSERT_EQ(startFailure_, "") << "the Wine session did not start";
    const std::string log = (kWork / "run-other.log").string();

    const pid_t process = session_.Launch(kOtherProgram.string(), "", "-all", log);
    EXPECT_EQ(session_.WaitFor(process, log, kRunWaitSeconds).exitCode, 0);

    // Wine keeps Windows names as UTF-8 on this side: the names as the manifest spells them.
    ExpectOtherPayloadIn(Staging("Other Payload"));
}

TEST_F(ReleaseBuild, ExampleProductRunsItsSetupUnderWine) {
    ASSERT_EQ(startFailure_, "") << "the Wine session did not start";
    const fs::path example = kWork / "example";
    fs::remove_all(example);
    fs::create_directories(example);
    for (const fs::path& file : {fs::path(EXAMPLE_DIR "/example.manifest"), fs::path(EXAMPLE_DIR "/Readme.txt"),
                                 fs::path(EXAMPLE_SETUP_EXE)})
        fs::copy_file(file, example / file.filename());
    const fs::path program = kWork / "Example.exe";
    ASSERT_EQ(Shell(std::string(HZL_EXECUTABLE) + " build " + Quoted(example / "example.manifest") + " -o " +
                    Quoted(program) + " -f --stub " + Quoted(SHIPPED_STUB) + " >" +
                    Quoted(kWork / "make-example.log") + " 2>&1"),
              0)
        << wine_test::ReadWholeFile((kWork / "make-example.log").string());
    const std::string log = (kWork / "run-example.log").string();

    const pid_t process = session_.Launch(program.string(), "", "-all", log);
    EXPECT_EQ(session_.WaitFor(process, log, kRunWaitSeconds).exitCode, 0);

    // The pre-installer ends once it has started Setup.exe, which then writes its marker.
    const fs::path marker = Staging("Example") / "Setup.ran";
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kBoxWaitSeconds);
    while (!fs::exists(marker) && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(wine_test::ReadWholeFile(marker.string()), "The example's Setup.exe ran.\r\n");
    EXPECT_EQ(wine_test::ReadWholeFile((Staging("Example") / "Readme.txt").string()),
              wine_test::ReadWholeFile(EXAMPLE_DIR "/Readme.txt"));
}

}  // namespace
