// The real preinstall.exe under Wine: a complete run with the sample setup program
// installing from the staging folder, a run over an existing staging folder, and
// the failures that end in the error box: a read-only payload file, a full disk,
// a Setup.exe held open by another process, a missing resource and a damaged
// Setup.ex_ (the last two in test builds of the program, the last also with an
// empty resource). Cases run one after another and share one Wine prefix; each
// prepares its own staging folder. Screenshots of every box are kept in
// ARTEFACTS_DIR.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>
#include <unistd.h>

#include "pe/pe_image.h"
#include "wine_session.h"

namespace {

namespace fs = std::filesystem;
using wine_test::WineSession;

constexpr int kBoxWaitSeconds = 60;
constexpr int kRunWaitSeconds = 180;

const std::string kProgram = PREINSTALL_EXE;
const std::string kMissingRowProgram = TEST_PROGRAMS_DIR "/missing-row/preinstall.exe";
const std::string kDamagedSetupProgram = TEST_PROGRAMS_DIR "/damaged-setup/preinstall.exe";
const std::string kHoldOpen = TEST_PROGRAMS_DIR "/hold_open.exe";

struct ManifestRow {
    std::string resource;  // "Test1"
    std::string file;      // "Quorvel.ex_"
};

std::vector<ManifestRow> SampleManifest() {
    std::ifstream manifest(SAMPLE_MANIFEST);
    std::vector<ManifestRow> rows;
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream fields(line);
        ManifestRow row;
        if (line.empty() || line[0] == '#' || !(fields >> row.resource >> row.file)) continue;
        rows.push_back(row);
    }
    return rows;
}

std::string Upper(std::string text) {
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string ReadFile(const fs::path& path) { return wine_test::ReadWholeFile(path.string()); }

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// The FILE resources of a program by name ("TEST1"), as bytes.
std::map<std::string, std::string> FileResources(const std::string& program) {
    std::map<std::string, std::string> resources;
    for (const auto& resource : pe::ReadPeImage(program).resources) {
        if (resource.type == "FILE") resources[resource.name].assign(resource.bytes.begin(), resource.bytes.end());
    }
    return resources;
}

std::string RegexEscaped(const std::string& text) {
    return std::regex_replace(text, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

class PreinstallUnderWine : public testing::Test {
protected:
    struct Run {
        int exitCode;
        bool boxAnswered;
        std::string boxText;
    };

    static void SetUpTestSuite() {
        for (const std::string& program : {kProgram, kMissingRowProgram, kDamagedSetupProgram, kHoldOpen}) {
            if (!fs::exists(program)) {
                skipReason_ = "the Windows build is missing (" + program + ")";
                return;
            }
        }
        skipReason_ = WineSession::MissingTool();
        if (skipReason_.empty()) startFailure_ = session_.Start(WORK_DIR);
        resources_ = FileResources(kProgram);
    }

    static void TearDownTestSuite() { session_.Stop(); }

    void SetUp() override {
        if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
        ASSERT_EQ(startFailure_, "") << "the Wine session did not start";
        // A box left by a failed case would be taken for one of this case.
        session_.AnswerBox("Quorvel Setup", Artefact("left-over-setup-box"), 0);
        fs::remove_all(session_.TempFolder());
        fs::remove_all(InstallFolder());
    }

    static fs::path Staging() { return fs::path(session_.TempFolder()) / "Inst-Vendra"; }
    static std::string WindowsStaging() { return session_.WindowsTempFolder() + "Inst-Vendra"; }
    static fs::path InstallFolder() { return fs::path(session_.LocalAppData()) / "Vendra" / "Quorvel"; }
    static std::string Artefact(const std::string& name) {
        return std::string(ARTEFACTS_DIR) + "/" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + name + ".png";
    }

    // Runs a program to its end; when `box` is set, expects the error box, keeps
    // its picture and answers it.
    static Run RunProgram(const std::string& program, bool box) {
        const std::string log = std::string(WORK_DIR) + "/run.log";
        const pid_t process = session_.Launch(program, "", box ? "+msgbox" : "-all", log);
        Run run{};
        if (box) run.boxAnswered = session_.AnswerBox("Application Error", Artefact("error-box"), kBoxWaitSeconds);
        const wine_test::ProgramResult result = session_.WaitFor(process, log, kRunWaitSeconds);
        run.exitCode = result.exitCode;
        const std::vector<std::string> boxes = wine_test::BoxTexts(result.log);
        run.boxText = boxes.empty() ? "" : boxes.front();
        return run;
    }

    // The sample setup program shows its outcome in a box when it has finished.
    static void AnswerSetupBox() {
        EXPECT_TRUE(session_.AnswerBox("Quorvel Setup", Artefact("setup-box"), kBoxWaitSeconds))
            << "Setup.exe did not show its box";
    }

    static void ExpectErrorBox(const Run& run, const std::string& className, const std::string& message) {
        EXPECT_TRUE(run.boxAnswered);
        EXPECT_TRUE(std::regex_match(run.boxText, std::regex("Exception " + className +
                                                             " in module preinstall\\.exe at [0-9A-F]{8}\\.\n" +
                                                             RegexEscaped(message))))
            << run.boxText;
        EXPECT_EQ(run.exitCode, 1);
    }

    // Rows [first, last) are in the staging folder with exactly their resource's bytes.
    static void ExpectRowsWritten(std::size_t first, std::size_t last) {
        const auto rows = SampleManifest();
        for (std::size_t i = first; i < last; ++i) {
            EXPECT_EQ(ReadFile(Staging() / rows[i].file), resources_.at(Upper(rows[i].resource))) << rows[i].file;
        }
    }

    static void ExpectRowsAbsent(std::size_t first, std::size_t last) {
        const auto rows = SampleManifest();
        for (std::size_t i = first; i < last; ++i) EXPECT_FALSE(fs::exists(Staging() / rows[i].file)) << rows[i].file;
    }

    // Setup.exe as the host hzl expands the staged Setup.ex_.
    static std::string HostExpansionOfSetup() {
        const std::string expanded = std::string(WORK_DIR) + "/Setup.exe.host";
        const std::string command = std::string(HZL_EXECUTABLE) + " unpack -f -o '" + expanded + "' '" +
                                    (Staging() / "Setup.ex_").string() + "' >/dev/null";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
        return ReadFile(expanded);
    }

    static void ExpectInstalled() {
        const std::string log = ReadFile(InstallFolder() / "install.log");
        EXPECT_NE(log.find("Result: OK"), std::string::npos) << log;
        EXPECT_EQ(ReadFile(InstallFolder() / "Readme.txt"), ReadFile(Staging() / "Readme.txt"));
    }

    static void ExpectNothingLaunched() {
        EXPECT_FALSE(fs::exists(InstallFolder()));
        EXPECT_FALSE(session_.WindowExists("Quorvel Setup"));
    }

    static WineSession session_;
    static std::string skipReason_;
    static std::string startFailure_;
    static std::map<std::string, std::string> resources_;
};

WineSession PreinstallUnderWine::session_;
std::string PreinstallUnderWine::skipReason_;
std::string PreinstallUnderWine::startFailure_;
std::map<std::string, std::string> PreinstallUnderWine::resources_;

TEST_F(PreinstallUnderWine, CompleteRunStagesThePayloadAndStartsSetupThere) {
    // The temporary folder itself is missing: it is created with the staging folder.
    const Run run = RunProgram(kProgram, false);

    EXPECT_EQ(run.exitCode, 0);
    ExpectRowsWritten(0, 16);
    EXPECT_EQ(ReadFile(Staging() / "Quorvel.ex_").substr(0, 4), "!HZL");
    EXPECT_EQ(ReadFile(Staging() / "Setup.exe"), HostExpansionOfSetup());
    // Setup.exe reads Setup.lst from its working folder: the install proves it was the staging folder.
    AnswerSetupBox();
    ExpectInstalled();
}

TEST_F(PreinstallUnderWine, SecondRunReplacesPayloadFilesAndKeepsForeignOnes) {
    const std::string stale(100000, 'x');
    WriteFile(Staging() / "Readme.txt", stale);
    WriteFile(Staging() / "Setup.exe", stale);
    WriteFile(Staging() / "Notes.txt", "a file of the user's");

    const Run run = RunProgram(kProgram, false);

    EXPECT_EQ(run.exitCode, 0);
    ExpectRowsWritten(0, 16);
    EXPECT_EQ(ReadFile(Staging() / "Setup.exe"), HostExpansionOfSetup());
    EXPECT_EQ(ReadFile(Staging() / "Notes.txt"), "a file of the user's");
    AnswerSetupBox();
    ExpectInstalled();
}

// Makes a file read-only for the length of a case. Wine maps the read-only
// attribute to the file's write permissions, which do not bind root; as root the
// file is also made immutable (chattr +i), which does.
class ReadOnlyFile {
public:
    explicit ReadOnlyFile(const fs::path& path) : path_(path) {
        fs::permissions(path_, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                        fs::perm_options::remove);
        if (geteuid() == 0) immutable_ = std::system(("chattr +i '" + path_.string() + "' 2>/dev/null").c_str()) == 0;
    }
    ~ReadOnlyFile() {
        if (immutable_) std::system(("chattr -i '" + path_.string() + "'").c_str());
        fs::permissions(path_, fs::perms::owner_write, fs::perm_options::add);
    }
    bool Binding() const { return geteuid() != 0 || immutable_; }

private:
    fs::path path_;
    bool immutable_ = false;
};

TEST_F(PreinstallUnderWine, ReadOnlyPayloadFileStopsTheRunWithTheErrorBox) {
    const fs::path terms = Staging() / "Terms.txt";  // row 7
    WriteFile(terms, "an older text");
    const ReadOnlyFile readOnly(terms);
    if (!readOnly.Binding()) GTEST_SKIP() << "running as root without chattr +i: a read-only file does not bind";

    const Run run = RunProgram(kProgram, true);

    ExpectErrorBox(run, "EFCreateError", "Cannot create file \"" + WindowsStaging() + "\\Terms.txt\".");
    ExpectRowsWritten(0, 6);
    EXPECT_EQ(ReadFile(terms), "an older text");
    ExpectRowsAbsent(7, 16);
    EXPECT_FALSE(fs::exists(Staging() / "Setup.exe"));
    ExpectNothingLaunched();
}

// A small filesystem mounted as the staging folder for the length of a case,
// so that a write runs out of space. Needs the right to mount (root).
class SmallFilesystem {
public:
    SmallFilesystem(const fs::path& folder, std::uintmax_t bytes) : folder_(folder) {
        fs::create_directories(folder_);
        mounted_ = std::system(("mount -t tmpfs -o size=" + std::to_string(bytes) + " tmpfs '" + folder_.string() +
                                "' 2>/dev/null").c_str()) == 0;
    }
    ~SmallFilesystem() {
        if (mounted_) std::system(("umount '" + folder_.string() + "'").c_str());
    }
    bool Mounted() const { return mounted_; }

private:
    fs::path folder_;
    bool mounted_ = false;
};

TEST_F(PreinstallUnderWine, FullDiskKeepsThePartlyWrittenFileAndStopsTheRun) {
    // Room for rows 1 to 14 and half of row 15 (Setup.ex_), in whole pages.
    const auto rows = SampleManifest();
    const auto pages = [](std::uintmax_t bytes) { return (bytes + 4095) / 4096 * 4096; };
    std::uintmax_t room = pages(resources_.at(Upper(rows[14].resource)).size() / 2);
    for (std::size_t i = 0; i < 14; ++i) room += pages(resources_.at(Upper(rows[i].resource)).size());
    const SmallFilesystem disk(Staging(), room);
    if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small filesystem (tmpfs) for a full disk";

    const Run run = RunProgram(kProgram, true);

    ExpectRowsWritten(0, 14);
    const std::string partial = ReadFile(Staging() / rows[14].file);
    const std::string& whole = resources_.at(Upper(rows[14].resource));
    ExpectErrorBox(run, "EWriteError",
                   "Stream write error: " + std::to_string(partial.size()) + " of " + std::to_string(whole.size()) +
                       " bytes written to \"" + WindowsStaging() + "\\" + rows[14].file + "\".");
    EXPECT_LT(partial.size(), whole.size());
    EXPECT_EQ(partial, whole.substr(0, partial.size()));
    ExpectRowsAbsent(15, 16);
    EXPECT_FALSE(fs::exists(Staging() / "Setup.exe"));
    ExpectNothingLaunched();
}

TEST_F(PreinstallUnderWine, SetupHeldOpenByAnotherProcessIsReportedAndNotLaunched) {
    WriteFile(Staging() / "Setup.exe", "an earlier Setup.exe, still running");
    const std::string marker = std::string(WORK_DIR) + "/held.marker";
    fs::remove(marker);
    const std::string helperLog = std::string(WORK_DIR) + "/hold_open.log";
    const pid_t helper = session_.Launch(kHoldOpen,
                                         "'" + WindowsStaging() + "\\Setup.exe' '" + WineSession::WindowsPath(marker) + "'",
                                         "-all", helperLog);
    for (int i = 0; i < kBoxWaitSeconds * 4 && !fs::exists(marker); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(250));
    }
    ASSERT_TRUE(fs::exists(marker)) << "hold_open.exe did not open Setup.exe";

    const Run run = RunProgram(kProgram, true);
    fs::remove(marker);

    ExpectErrorBox(run, "EPreInstallError",
                   "The setup program \"" + WindowsStaging() + "\\Setup.exe\" could not be unpacked from \"" +
                       WindowsStaging() + "\\Setup.ex_\".");
    ExpectRowsWritten(0, 16);
    EXPECT_EQ(ReadFile(Staging() / "Setup.exe"), "an earlier Setup.exe, still running");
    ExpectNothingLaunched();
    EXPECT_EQ(session_.WaitFor(helper, helperLog, kRunWaitSeconds).exitCode, 0);
}

TEST_F(PreinstallUnderWine, MissingResourceStopsAfterTheEarlierRows) {
    const Run run = RunProgram(kMissingRowProgram, true);

    ExpectErrorBox(run, "EResNotFound", "Resource Test7 not found.");
    ExpectRowsWritten(0, 6);
    ExpectRowsAbsent(6, 16);
    EXPECT_FALSE(fs::exists(Staging() / "Setup.exe"));
    ExpectNothingLaunched();
}

TEST_F(PreinstallUnderWine, DamagedSetupContainerIsReportedAndLeavesNoSetupExe) {
    const Run run = RunProgram(kDamagedSetupProgram, true);

    ExpectErrorBox(run, "EPreInstallError",
                   "The setup program \"" + WindowsStaging() + "\\Setup.exe\" could not be unpacked from \"" +
                       WindowsStaging() + "\\Setup.ex_\".");
    ExpectRowsWritten(0, 14);
    EXPECT_EQ(ReadFile(Staging() / "Setup.ex_"), FileResources(kDamagedSetupProgram).at("TEST15"));
    // This build's Setup.lst is a resource of size zero: it gives an empty file.
    ASSERT_TRUE(fs::exists(Staging() / "Setup.lst"));
    EXPECT_EQ(fs::file_size(Staging() / "Setup.lst"), 0u);
    EXPECT_FALSE(fs::exists(Staging() / "Setup.exe"));
    ExpectNothingLaunched();
}

}  // namespace
