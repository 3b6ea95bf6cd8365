// The real preinstall.exe under Wine: a complete run with the sample setup program
// installing from the staging folder, a run over an existing staging folder, and
// the failures that end in the error box: a read-only payload file, a full disk,
// a Setup.exe held open by another process, a missing resource and a damaged
// Setup.ex_ (the last two in test builds of the program, the last also with an
// empty resource). Cases run one after another and share one Wine prefix; each
// prepares its own staging folder. Screenshots of every box are kept in
// ARTEFACTS_DIR.
//
// Beside them: temporary folders and program folders named outside the ANSI code
// page (and one inside it), a temporary folder on code page 932 whose name holds a
// backslash byte, two starts at once and a start while another run is still busy,
// staging folders another account could control (a link, a folder of
// another Unix user), a temporary folder on an unreachable share, and failures the
// program's code never raises (a hardware fault, the C++ run-time out of memory)
// through the same last-chance report. And products made up for the tests, built
// from the shipped stub: each stages into its own folder and starts its setup
// there, beside the sample at the same time; a damaged table ends the run before
// anything is written.
//
// And the attacks of another account on the staging folder, made exact by a
// racer that holds the run at a given call while the other account (another Unix
// user) acts: a link put in place just before the folder is created, a swap while
// the payload is written, a folder others may write into with their Setup.exe in
// it, files they left there, and links at the payload's names.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <regex>
#include <thread>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "pe/pe_image.h"
#include "pe/table_place.h"
#include "preinstall/payload_table.h"
#include "sample_payload.h"
#include "test_programs.h"
#include "wine_session.h"

namespace {

namespace fs = std::filesystem;
using namespace wine_test::programs;
using wine_test::WineSession;

const std::string kDamagedSetupProgram = TEST_PROGRAMS_DIR "/damaged-setup/preinstall.exe";
const std::string kHoldOpen = TEST_PROGRAMS_DIR "/hold_open.exe";
const std::string kStartTogether = TEST_PROGRAMS_DIR "/start_together.exe";
const std::string kFault = TEST_PROGRAMS_DIR "/fault.exe";
const std::string kHoldAt = TEST_PROGRAMS_DIR "/hold_at.exe";

std::string ReadFile(const fs::path& path) { return wine_test::ReadWholeFile(path.string()); }

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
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
        std::string log;  // with the trace of `traced`, when asked for
    };

    static void SetUpTestSuite() {
        for (const std::string& program :
             {kProgram, kMissingRowProgram, kDamagedSetupProgram, kHoldOpen, kStartTogether, kFault, kBoxText, kHoldAt}) {
            if (!fs::exists(program)) {
                skipReason_ = "the Windows build is missing (" + program + ")";
                return;
            }
        }
        skipReason_ = WineSession::MissingTool();
        if (skipReason_.empty()) startFailure_ = session_.Start(WORK_DIR);
        defaultTempFolder_ = session_.TempFolder();
        resources_ = wine_test::FileResources(kProgram);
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

    void TearDown() override {
        session_.UseLocale(WineSession::kSessionLocale);
        if (tempMoved_) session_.UseTempFolder(defaultTempFolder_);
    }

    // Points TEMP and TMP at `folder` (created, empty) for the rest of the case.
    void MoveTempFolder(const fs::path& folder) {
        fs::remove_all(folder);
        fs::create_directories(folder);
        session_.UseTempFolder(folder.string());
        tempMoved_ = true;
    }

    static fs::path Staging() { return fs::path(session_.TempFolder()) / "Inst-Vendra"; }
    static std::string WindowsStaging() { return session_.WindowsTempFolder() + "Inst-Vendra"; }
    static fs::path InstallFolder() { return fs::path(session_.LocalAppData()) / "Vendra" / "Quorvel"; }
    static std::string Artefact(const std::string& name) {
        return std::string(ARTEFACTS_DIR) + "/" +
               testing::UnitTest::GetInstance()->current_test_info()->name() + "-" + name + ".png";
    }

    // Runs a program to its end; when `box` is set, expects the error box, keeps
    // its picture and answers it. `traced` names further Wine debug channels.
    static Run RunProgram(const std::string& program, bool box, const std::string& arguments = "",
                          const std::string& traced = "") {
        const std::string log = std::string(WORK_DIR) + "/run.log";
        std::string debug = box ? "+msgbox" : "-all";
        if (!traced.empty()) debug = box ? debug + "," + traced : traced;
        const pid_t process = session_.Launch(program, arguments, debug, log);
        Run run{};
        if (box) {
            run.boxText = BoxText("Application Error");
            run.boxAnswered = session_.AnswerBox("Application Error", Artefact("error-box"), kBoxWaitSeconds);
        }
        const wine_test::ProgramResult result = session_.WaitFor(process, log, kRunWaitSeconds);
        run.exitCode = result.exitCode;
        run.log = result.log;
        return run;
    }

    // The whole text of the box titled `title`; "" when no such box shows.
    static std::string BoxText(const std::string& title) {
        const std::string text = session_.BoxText(kBoxText, title, kBoxWaitSeconds);
        EXPECT_NE(text, "") << "no box \"" << title << "\" whose text box_text.exe could read";
        return text;
    }

    // The sample setup program shows its outcome in a box when it has finished.
    static void AnswerSetupBox() {
        EXPECT_TRUE(session_.AnswerBox("Quorvel Setup", Artefact("setup-box"), kBoxWaitSeconds))
            << "Setup.exe did not show its box";
    }

    static void ExpectErrorBox(const Run& run, const std::string& className, const std::string& message,
                               const std::string& module = "preinstall.exe") {
        EXPECT_TRUE(run.boxAnswered);
        EXPECT_TRUE(std::regex_match(run.boxText, std::regex("Exception " + className + " in module " +
                                                             RegexEscaped(module) + " at [0-9A-F]{8}\\.\n" +
                                                             RegexEscaped(message))))
            << run.boxText;
        EXPECT_EQ(run.exitCode, 1);
    }

    // The first line of the report of an expansion that failed; its reason follows.
    static std::string UnpackFailure() {
        return "The setup program \"" + WindowsStaging() + "\\Setup.exe\" could not be unpacked from \"" +
               WindowsStaging() + "\\Setup.ex_\"\n";
    }

    static bool WaitForWindow(const std::string& title) { return session_.WaitForWindow(title, kBoxWaitSeconds); }

    // Rows [first, last) are in the staging folder with exactly their resource's bytes.
    static void ExpectRowsWritten(std::size_t first, std::size_t last) {
        const auto rows = wine_test::ReadManifest(SAMPLE_MANIFEST);
        for (std::size_t i = first; i < last; ++i) {
            EXPECT_EQ(ReadFile(Staging() / rows[i].file), resources_.at(wine_test::StoredName(rows[i]))) << rows[i].file;
        }
    }

    // What a small filesystem needs to hold rows [0, count) and `more` bytes, in whole pages.
    static std::uintmax_t RoomForRows(std::size_t count, std::uintmax_t more) {
        const auto pages = [](std::uintmax_t bytes) { return (bytes + 4095) / 4096 * 4096; };
        const auto rows = wine_test::ReadManifest(SAMPLE_MANIFEST);
        std::uintmax_t room = pages(more);
        for (std::size_t i = 0; i < count; ++i) room += pages(resources_.at(wine_test::StoredName(rows[i])).size());
        return room;
    }

    static void ExpectRowsAbsent(std::size_t first, std::size_t last) {
        const auto rows = wine_test::ReadManifest(SAMPLE_MANIFEST);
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
    static std::string defaultTempFolder_;
    static std::string skipReason_;
    static std::string startFailure_;
    static std::map<std::string, std::string> resources_;
    bool tempMoved_ = false;
};

WineSession PreinstallUnderWine::session_;
std::string PreinstallUnderWine::defaultTempFolder_;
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

// A small filesystem mounted as the temporary folder for the length of a case, so
// that a write into the staging folder runs out of space. Not as the staging folder
// itself: Wine, like Windows, reports a mount point as a reparse point, which the
// program refuses for a staging folder. Its root is the user's alone (a tmpfs is
// open to all, mode 1777, by default, which Wine shows as everybody's right to
// delete its entries, refused on the way). Needs the right to mount (root).
class SmallFilesystem {
public:
    SmallFilesystem(const fs::path& folder, std::uintmax_t bytes) : folder_(folder) {
        fs::create_directories(folder_);
        mounted_ = std::system(("mount -t tmpfs -o mode=0755,size=" + std::to_string(bytes) + " tmpfs '" + folder_.string() +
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
    // Room for rows 1 to 14 and half of row 15 (Setup.ex_).
    const auto rows = wine_test::ReadManifest(SAMPLE_MANIFEST);
    const SmallFilesystem disk(session_.TempFolder(),
                               RoomForRows(14, resources_.at(wine_test::StoredName(rows[14])).size() / 2));
    if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small filesystem (tmpfs) for a full disk";

    const Run run = RunProgram(kProgram, true);

    ExpectRowsWritten(0, 14);
    const std::string partial = ReadFile(Staging() / rows[14].file);
    const std::string& whole = resources_.at(wine_test::StoredName(rows[14]));
    ExpectErrorBox(run, "EWriteError",
                   "Stream write error: " + std::to_string(partial.size()) + " of " + std::to_string(whole.size()) +
                       " bytes written to \"" + WindowsStaging() + "\\" + rows[14].file + "\".");
    EXPECT_LT(partial.size(), whole.size());
    EXPECT_EQ(partial, whole.substr(0, partial.size()));
    ExpectRowsAbsent(15, 16);
    EXPECT_FALSE(fs::exists(Staging() / "Setup.exe"));
    ExpectNothingLaunched();
}

// Whether the holder shares deletion or not: a file another program has open is
// not replaced, and not deleted under it either.
TEST_F(PreinstallUnderWine, SetupHeldOpenByAnotherProcessIsReportedAndNotLaunched) {
    const struct {
        const char* name;
        int shareMode;
    } cases[] = {{"shared with nobody", 0}, {"sharing reading, writing and deletion", 7}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(session_.TempFolder());
        WriteFile(Staging() / "Setup.exe", "an earlier Setup.exe, still running");
        const std::string marker = std::string(WORK_DIR) + "/held.marker";
        fs::remove(marker);
        const std::string helperLog = std::string(WORK_DIR) + "/hold_open.log";
        const pid_t helper = session_.Launch(kHoldOpen,
                                             "'" + WindowsStaging() + "\\Setup.exe' '" +
                                                 WineSession::WindowsPath(marker) + "' " + std::to_string(c.shareMode),
                                             "-all", helperLog);
        for (int i = 0; i < kBoxWaitSeconds * 4 && !fs::exists(marker); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        ASSERT_TRUE(fs::exists(marker)) << "hold_open.exe did not open Setup.exe";

        const Run run = RunProgram(kProgram, true);
        fs::remove(marker);
        EXPECT_EQ(session_.WaitFor(helper, helperLog, kRunWaitSeconds).exitCode, 0);

        ExpectErrorBox(run, "EPreInstallError",
                       UnpackFailure() + "Lzrw1 : Outputfile " + WindowsStaging() + "\\Setup.exe can not be opened !.");
        ExpectRowsWritten(0, 16);
        EXPECT_EQ(ReadFile(Staging() / "Setup.exe"), "an earlier Setup.exe, still running");
        ExpectNothingLaunched();
    }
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

    ExpectErrorBox(run, "EPreInstallError", UnpackFailure() + "LZH : Unexpected end of compressed data.");
    ExpectRowsWritten(0, 14);
    EXPECT_EQ(ReadFile(Staging() / "Setup.ex_"), wine_test::FileResources(kDamagedSetupProgram).at("TEST15"));
    // This build's Setup.lst is a resource of size zero: it gives an empty file.
    ASSERT_TRUE(fs::exists(Staging() / "Setup.lst"));
    EXPECT_EQ(fs::file_size(Staging() / "Setup.lst"), 0u);
    EXPECT_FALSE(fs::exists(Staging() / "Setup.exe"));
    ExpectNothingLaunched();
}

// A download damaged in one bit of Setup.ex_ or one byte of Readme.txt: the run
// writes the rows before the damaged one, reports the damage and starts nothing.
TEST_F(PreinstallUnderWine, DamagedDownloadWritesNothingMoreAndStartsNothing) {
    const std::string sound = ReadFile(kProgram);
    const std::map<std::string, std::string> resources = wine_test::FileResources(kProgram);
    const struct {
        const char* resource;
        std::size_t row;  // its index in the table
        const char* fileName;
        std::size_t byte;  // within the resource
        char flip;
    } cases[] = {{"TEST15", 14, "Setup.ex_", 2000, 0x10}, {"TEST5", 4, "Readme.txt", 10, 0x20}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fileName);
        fs::remove_all(Staging());
        const std::string& stored = resources.at(c.resource);
        const std::size_t at = sound.find(stored);
        ASSERT_NE(at, std::string::npos);
        std::string damaged = sound;
        damaged[at + c.byte] ^= c.flip;
        const fs::path program = fs::path(WORK_DIR) / "damaged" / "preinstall.exe";
        fs::create_directories(program.parent_path());
        WriteFile(program, damaged);

        const Run run = RunProgram(program.string(), true);

        const std::string resource = std::string("Test") + std::to_string(c.row + 1);
        ExpectErrorBox(run, "EPreInstallError",
                       "The program is damaged: its resource \"" + resource + "\" for \"" + c.fileName +
                           "\" is not as it was built.\nPlease download it again.");
        ExpectRowsWritten(0, c.row);
        ExpectRowsAbsent(c.row, 16);
        EXPECT_FALSE(fs::exists(Staging() / "Setup.exe"));
        ExpectNothingLaunched();
    }
}

TEST_F(PreinstallUnderWine, FullDiskWhileSetupIsExpandedIsReportedWithItsReason) {
    // Room for the sixteen rows and half of the expanded Setup.exe.
    const std::string& packedSetup = resources_.at("TEST15");
    std::uint32_t unpackedSize = 0;
    for (int i = 7; i >= 4; --i) unpackedSize = unpackedSize << 8 | static_cast<unsigned char>(packedSetup[i]);
    const SmallFilesystem disk(session_.TempFolder(), RoomForRows(16, unpackedSize / 2));
    if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small filesystem (tmpfs) for a full disk";

    const Run run = RunProgram(kProgram, true);

    ExpectErrorBox(run, "EPreInstallError",
                   UnpackFailure() + "Lzrw1 : ERROR WRITING TO " + WindowsStaging() + "\\Setup.exe !.");
    ExpectRowsWritten(0, 16);
    EXPECT_FALSE(fs::exists(Staging() / "Setup.exe"));
    ExpectNothingLaunched();
}

// "Ł" is not in Windows-1252, the ANSI code page of this Wine session: the ANSI
// query would answer with the look-alike "Lukasz", another folder.
TEST_F(PreinstallUnderWine, TemporaryFolderOutsideTheAnsiCodePageIsUsedAndNoLookAlike) {
    const fs::path work = WORK_DIR;
    fs::remove_all(work / "Lukasz");
    MoveTempFolder(work / "Łukasz");

    const Run run = RunProgram(kProgram, false);

    EXPECT_EQ(run.exitCode, 0);
    ExpectRowsWritten(0, 16);  // in Łukasz\Inst-Vendra, whichever of its names the program took
    EXPECT_EQ(ReadFile(Staging() / "Setup.exe"), HostExpansionOfSetup());
    EXPECT_FALSE(fs::exists(work / "Lukasz"));
    AnswerSetupBox();
    ExpectInstalled();
}

// Wine's trace writes a character outside ASCII as a backslash and four hex digits,
// and a backslash doubled.
std::string AsInWineTrace(const std::string& utf8) {
    std::string traced;
    for (std::size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte == '\\') {
            traced += "\\\\";
        } else if (byte < 0x80) {
            traced += utf8[i];
        } else {  // two- and three-byte sequences are all the tests' names need
            const bool threeBytes = byte >= 0xE0;
            unsigned code = byte & (threeBytes ? 0x0Fu : 0x1Fu);
            for (int more = threeBytes ? 2 : 1; more > 0; --more) {
                code = code << 6 | (static_cast<unsigned char>(utf8[++i]) & 0x3Fu);
            }
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\%04x", code);
            traced += hex;
        }
    }
    return traced;
}

// "ü" is in Windows-1252: the folder keeps its own name, not its short form.
TEST_F(PreinstallUnderWine, TemporaryFolderInTheAnsiCodePageKeepsItsOwnName) {
    MoveTempFolder(fs::path(WORK_DIR) / "Jürgen");

    const Run run = RunProgram(kProgram, false, "", "+file");

    EXPECT_EQ(run.exitCode, 0);
    ExpectRowsWritten(0, 16);
    const std::string created = "CreateFileW L\"" + AsInWineTrace(WindowsStaging() + "\\Quorvel.ex_") + "\"";
    EXPECT_NE(run.log.find(created), std::string::npos) << "no " << created;
    AnswerSetupBox();
    ExpectInstalled();
}

// On code page 932 the second byte of "表" (0x95 0x5C) is the backslash's: the
// missing temporary folder named by it is created whole, under its own name (which
// only code page 932 holds), and no folder named by its first byte appears beside it.
TEST_F(PreinstallUnderWine, TemporaryFolderWithABackslashTrailByteOnCodePage932IsCreatedAndUsed) {
    if (!WineSession::LocaleInstalled("ja_JP.utf8")) {
        GTEST_SKIP() << "the locale ja_JP.UTF-8 is not installed (scripts/setup.sh generates it)";
    }
    const fs::path parent = fs::path(WORK_DIR) / "cp932";
    fs::remove_all(parent);
    fs::create_directories(parent);
    session_.UseLocale("ja_JP.UTF-8");
    session_.UseTempFolder((parent / "表").string());
    tempMoved_ = true;

    const Run run = RunProgram(kProgram, false, "", "+file");

    EXPECT_EQ(run.exitCode, 0);
    ExpectRowsWritten(0, 16);
    EXPECT_EQ(ReadFile(Staging() / "Setup.exe"), HostExpansionOfSetup());
    const std::string created = "CreateFileW L\"" + AsInWineTrace(WindowsStaging() + "\\Quorvel.ex_") + "\"";
    EXPECT_NE(run.log.find(created), std::string::npos) << "no " << created;
    std::vector<std::string> beside;
    for (const auto& entry : fs::directory_iterator(parent)) beside.push_back(entry.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"表"});
    AnswerSetupBox();
    ExpectInstalled();
}

// A downloads folder of such a user.
TEST_F(PreinstallUnderWine, ProgramStartedFromAFolderOutsideTheAnsiCodePageRuns) {
    const fs::path folder = fs::path(WORK_DIR) / "Łukasz" / "Downloads";
    fs::create_directories(folder);
    fs::copy_file(kProgram, folder / "preinstall.exe", fs::copy_options::overwrite_existing);

    const Run run = RunProgram((folder / "preinstall.exe").string(), false);

    EXPECT_EQ(run.exitCode, 0);
    ExpectRowsWritten(0, 16);
    AnswerSetupBox();
    ExpectInstalled();
}

TEST_F(PreinstallUnderWine, ReportNamesTheProgramFileInALongFolderOutsideTheAnsiCodePage) {
    // Longer than MAX_PATH (260 characters) before the file name.
    fs::path folder = fs::path(WORK_DIR) / "Łukasz";
    while (WineSession::WindowsPath(folder.string()).size() <= 260) folder /= "Pobrane-pliki-" + std::string(20, 'x');
    fs::create_directories(folder);
    fs::copy_file(kMissingRowProgram, folder / "preinstall.exe", fs::copy_options::overwrite_existing);

    const Run run = RunProgram((folder / "preinstall.exe").string(), true);

    ExpectErrorBox(run, "EResNotFound", "Resource Test7 not found.");
}

// A double click given twice: the second run starts while the first is held at
// the flush of the expanded Setup.exe, with the payload written and Setup.exe not
// yet started, long after its mutex was created (and would have been let go of,
// were it closed after its creation).
TEST_F(PreinstallUnderWine, TwoSimultaneousStartsMakeOneSetupAndShowNoBox) {
    const std::string log = std::string(WORK_DIR) + "/start_together.log";
    const pid_t process = session_.Launch(
        kStartTogether, "'" + WineSession::WindowsPath(kProgram) + "' '" + WindowsStaging() + "' FlushFileBuffers",
        "+msgbox", log);
    const wine_test::ProgramResult result = session_.WaitFor(process, log, kRunWaitSeconds);

    const std::string report = wine_test::WithoutCarriageReturns(result.log);
    EXPECT_EQ(result.exitCode, 0) << report;
    EXPECT_NE(report.find("first run held at FlushFileBuffers\n"), std::string::npos) << report;
    EXPECT_NE(report.find(WindowsStaging() + " unchanged by the second run\n"), std::string::npos) << report;
    EXPECT_NE(report.find("exit codes 0 0\n"), std::string::npos) << report;
    EXPECT_NE(report.find("Setup.exe processes 1\n"), std::string::npos) << report;
    for (const std::string& box : wine_test::BoxTexts(report)) {
        EXPECT_NE(box.rfind("Exception ", 0), 0u) << "error box: " << box;
    }
    ExpectRowsWritten(0, 16);
    AnswerSetupBox();
    ExpectInstalled();
}

TEST_F(PreinstallUnderWine, StartWhileAnotherRunShowsItsBoxEndsQuietlyAndTouchesNothing) {
    const std::string firstLog = std::string(WORK_DIR) + "/first.log";
    const pid_t first = session_.Launch(kMissingRowProgram, "", "+msgbox", firstLog);
    ASSERT_TRUE(WaitForWindow("Application Error")) << "the first run did not show its box";

    const Run second = RunProgram(kProgram, false, "", "+msgbox");

    EXPECT_EQ(second.exitCode, 0);
    EXPECT_TRUE(wine_test::BoxTexts(second.log).empty()) << wine_test::BoxTexts(second.log).front();
    ExpectRowsWritten(0, 6);  // the first run's, as it left them
    ExpectRowsAbsent(6, 16);
    EXPECT_FALSE(fs::exists(Staging() / "Setup.exe"));
    EXPECT_TRUE(session_.AnswerBox("Application Error", Artefact("first-box"), kBoxWaitSeconds));
    EXPECT_EQ(session_.WaitFor(first, firstLog, kRunWaitSeconds).exitCode, 1);
    ExpectNothingLaunched();
}

// The first run has ended; the Setup.exe it started still runs and holds its file.
TEST_F(PreinstallUnderWine, StartAfterAnotherRunEndedWhileItsSetupRunsIsReportedWithItsReason) {
    ASSERT_EQ(RunProgram(kProgram, false).exitCode, 0);
    ASSERT_TRUE(WaitForWindow("Quorvel Setup")) << "the first run's Setup.exe did not show its box";

    const Run second = RunProgram(kProgram, true);

    ExpectErrorBox(second, "EPreInstallError",
                   UnpackFailure() + "Lzrw1 : Outputfile " + WindowsStaging() + "\\Setup.exe can not be opened !.");
    AnswerSetupBox();
    ExpectInstalled();
}

// Wine reports a Unix symbolic link to a folder as a reparse point.
TEST_F(PreinstallUnderWine, StagingFolderThatIsALinkIsRefusedAndNothingIsWritten) {
    const fs::path elsewhere = fs::path(WORK_DIR) / "elsewhere";
    fs::remove_all(elsewhere);
    fs::create_directories(elsewhere);
    fs::create_directories(session_.TempFolder());
    fs::create_directory_symlink(elsewhere, Staging());

    const Run run = RunProgram(kProgram, true);

    ExpectErrorBox(run, "EPreInstallError",
                   "The staging folder \"" + WindowsStaging() +
                       "\" is not used: it is a link (junction or symbolic link) to another place.");
    EXPECT_TRUE(fs::is_empty(elsewhere));
    ExpectNothingLaunched();
}

// Wine shows a folder of another Unix user as owned by another account; only root
// can make one.
TEST_F(PreinstallUnderWine, StagingFolderOfAnotherAccountIsRefusedAndNothingIsWritten) {
    if (geteuid() != 0) GTEST_SKIP() << "only root can give a folder to another Unix user";
    fs::create_directories(Staging());
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(chown(Staging().c_str(), kNobody, kNobody), 0);

    const Run run = RunProgram(kProgram, true);

    ExpectErrorBox(run, "EPreInstallError",
                   "The staging folder \"" + WindowsStaging() + "\" is not used: it belongs to another account.");
    EXPECT_TRUE(fs::is_empty(Staging()));
    ExpectNothingLaunched();
}

// The folders cannot be created there; the first write says so, naming its file.
TEST_F(PreinstallUnderWine, TemporaryFolderOnAnUnreachableShareShowsInTheFirstWrite) {
    const std::string share = "\\\\nowhere.invalid\\share\\Temp";
    session_.SetTempVariables(share);
    tempMoved_ = true;

    const Run run = RunProgram(kProgram, true);

    ExpectErrorBox(run, "EFCreateError", "Cannot create file \"" + share + "\\Inst-Vendra\\Quorvel.ex_\".");
    ExpectNothingLaunched();
}

TEST_F(PreinstallUnderWine, HardwareFaultGetsTheLastChanceReportAndExitCode1) {
    const Run run = RunProgram(kFault, true, "access-violation");

    EXPECT_TRUE(run.boxAnswered);
    std::smatch fault;
    ASSERT_TRUE(std::regex_match(run.boxText, fault,
                                 std::regex("Exception EAccessViolation in module fault\\.exe at ([0-9A-F]{8})\\.\n"
                                            "Access violation at address ([0-9A-F]{8}): write of address 00000010\\.")))
        << run.boxText;
    EXPECT_EQ(fault[1], fault[2]);
    // The faulting instruction lies in the program's code, above its image base.
    EXPECT_GT(std::stoul(fault[1], nullptr, 16), 0x400000ul) << fault[1];
    EXPECT_EQ(run.exitCode, 1);
}

// The report is shown from a thread of its own: the faulting thread has no stack left.
TEST_F(PreinstallUnderWine, StackOverflowGetsTheLastChanceReportAndExitCode1) {
    const Run run = RunProgram(kFault, true, "stack-overflow");
    EXPECT_TRUE(run.boxAnswered);
    EXPECT_TRUE(std::regex_match(run.boxText, std::regex("Exception EStackOverflow in module fault\\.exe at "
                                                         "[0-9A-F]{8}\\.\nStack overflow\\.")))
        << run.boxText;
    EXPECT_EQ(run.exitCode, 1);
}

TEST_F(PreinstallUnderWine, RunTimeOutOfMemoryIsReportedInTheProjectsOwnWords) {
    const Run run = RunProgram(kFault, true, "out-of-memory");
    ExpectErrorBox(run, "Exception", "Out of memory.", "fault.exe");
}



// ---- Another account against the staging folder ----

constexpr uid_t kOtherAccount = 65534;  // nobody

// Runs `action` as another Unix user (Wine shows its files as another account's);
// true when it succeeded. Only root can.
bool AsOtherAccount(bool (*action)(const std::string&, const std::string&), const std::string& first,
                    const std::string& second = "") {
    const pid_t child = fork();
    if (child == 0) {
        const bool done = setgid(kOtherAccount) == 0 && setuid(kOtherAccount) == 0 && action(first, second);
        _exit(done ? 0 : 1);
    }
    int status = 0;
    return child > 0 && waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool MakeLink(const std::string& target, const std::string& link) { return symlink(target.c_str(), link.c_str()) == 0; }
bool Rename(const std::string& from, const std::string& to) { return rename(from.c_str(), to.c_str()) == 0; }
bool WriteAs(const std::string& path, const std::string& bytes) {
    const int file = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool written = file >= 0 && write(file, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size());
    return close(file) == 0 && written;
}

struct stat StatOf(const fs::path& path) {
    struct stat status {};
    lstat(path.c_str(), &status);
    return status;
}

class StagingFolderUnderAttack : public PreinstallUnderWine {
protected:
    void SetUp() override {
        PreinstallUnderWine::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        if (geteuid() != 0) GTEST_SKIP() << "only root can act as another Unix user";
        // Like C:\Windows\Temp: every account may create entries, none may remove
        // another's. The other account's group may write, under the sticky bit; Wine
        // shows no entry for a group, and shows other accounts' write (mode 0777) as
        // the right to delete any entry, which Windows would refuse on the way.
        fs::create_directories(session_.TempFolder());
        ASSERT_EQ(chown(session_.TempFolder().c_str(), 0, kOtherAccount), 0);
        fs::permissions(session_.TempFolder(), fs::perms::owner_all | fs::perms::group_all | fs::perms::sticky_bit);
        elsewhere_ = fs::path(WORK_DIR) / "elsewhere";
        fs::remove_all(elsewhere_);
        fs::create_directories(elsewhere_);
        fs::permissions(elsewhere_, fs::perms::all);
        ASSERT_EQ(chown(elsewhere_.c_str(), kOtherAccount, kOtherAccount), 0);
    }

    // What hold_at reported, and the box the run showed (when `box`).
    struct HeldRun {
        std::string report;
        std::string boxText;
        bool boxAnswered = false;
    };

    // Runs the program held at its first call of `function` whose path ends with
    // `suffix`; `change` is made while it is held.
    static HeldRun RunHeldAt(const std::string& function, const std::string& suffix,
                             const std::function<void()>& change, bool box) {
        const std::string ready = std::string(WORK_DIR) + "/held.ready";
        const std::string go = std::string(WORK_DIR) + "/held.go";
        fs::remove(ready);
        fs::remove(go);
        const std::string log = std::string(WORK_DIR) + "/hold_at.log";
        const pid_t process = session_.Launch(kHoldAt,
                                              function + " '" + suffix + "' '" + WineSession::WindowsPath(ready) +
                                                  "' '" + WineSession::WindowsPath(go) + "' '" +
                                                  WineSession::WindowsPath(kProgram) + "'",
                                              box ? "+msgbox" : "-all", log);
        for (int i = 0; i < kRunWaitSeconds * 4 && !fs::exists(ready); ++i) {
            // A run that stopped with its report before it got there never will.
            if (i % 4 == 3 && session_.WindowExists("Application Error")) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        EXPECT_TRUE(fs::exists(ready)) << "the run was not held at " << function;
        change();
        std::ofstream(go) << "go";
        HeldRun run;
        if (box) {
            run.boxText = BoxText("Application Error");
            run.boxAnswered = session_.AnswerBox("Application Error", Artefact("error-box"), kBoxWaitSeconds);
        } else if (session_.AnswerBox("Application Error", Artefact("unexpected-error-box"), 0)) {
            ADD_FAILURE() << "the run stopped with its report";  // answered, so that it ends now
        }
        run.report = wine_test::WithoutCarriageReturns(session_.WaitFor(process, log, kRunWaitSeconds).log);
        return run;
    }

    static void ExpectExitCode(const HeldRun& run, int exitCode) {
        EXPECT_NE(run.report.find("exit code " + std::to_string(exitCode) + "\n"), std::string::npos) << run.report;
    }

    fs::path elsewhere_;
};

// The racer of the first attack: the folder is missing when the run looks, and
// another account's link to its own folder stands there when the run creates it.
TEST_F(StagingFolderUnderAttack, LinkPutInPlaceJustBeforeTheFolderIsCreatedIsRefused) {
    const HeldRun run = RunHeldAt("CreateDirectoryA", "\\Inst-Vendra", [&] {
        EXPECT_TRUE(AsOtherAccount(MakeLink, elsewhere_.string(), Staging().string())) << "no link put in place";
    }, true);

    EXPECT_NE(run.report.find("held at CreateDirectoryA(" + WindowsStaging() + ")\n"), std::string::npos) << run.report;
    EXPECT_TRUE(run.boxAnswered);
    EXPECT_TRUE(std::regex_match(run.boxText, std::regex("Exception EPreInstallError in module preinstall\\.exe at "
                                                         "[0-9A-F]{8}\\.\n" + RegexEscaped(
                                                             "The staging folder \"" + WindowsStaging() +
                                                             "\" is not used: it is a link (junction or symbolic "
                                                             "link) to another place."))))
        << run.boxText;
    ExpectExitCode(run, 1);
    EXPECT_TRUE(fs::is_empty(elsewhere_)) << "written through the link";
    ExpectNothingLaunched();
}

// What the run gives the folder it creates: read from its memory at the creation,
// and what Wine keeps of it (the Unix mode and owner).
TEST_F(StagingFolderUnderAttack, NewFolderIsTheUsersSystemsAndAdministratorsOnly) {
    const HeldRun run = RunHeldAt("CreateDirectoryA", "\\Inst-Vendra", [] {}, false);

    std::smatch security;
    ASSERT_TRUE(std::regex_search(run.report, security, std::regex("security (.*)\n"))) << run.report;
    EXPECT_TRUE(std::regex_match(security[1].str(), std::regex("D:P\\(A;OICI;FA;;;S-1-5-21-[0-9-]+\\)"
                                                               "\\(A;OICI;FA;;;SY\\)\\(A;OICI;FA;;;BA\\)")))
        << security[1];
    ExpectExitCode(run, 0);
    const struct stat folder = StatOf(Staging());
    EXPECT_EQ(folder.st_uid, 0u);
    EXPECT_EQ(folder.st_mode & (S_IWGRP | S_IWOTH), 0u) << std::oct << folder.st_mode;
    ExpectRowsWritten(0, 16);
    AnswerSetupBox();
    ExpectInstalled();
}

// Once the folder is held, another account can neither move it away nor put a
// link in its place; the payload lands in the folder that was judged.
TEST_F(StagingFolderUnderAttack, SwapWhileThePayloadIsWrittenDoesNotRedirectIt) {
    const HeldRun run = RunHeldAt("CreateFileA", "\\Quorvel.ex_", [&] {
        EXPECT_FALSE(AsOtherAccount(Rename, Staging().string(), Staging().string() + "-moved"));
        EXPECT_FALSE(AsOtherAccount(MakeLink, elsewhere_.string(), Staging().string()));
    }, false);

    ExpectExitCode(run, 0);
    EXPECT_FALSE(fs::is_symlink(Staging()));
    ExpectRowsWritten(0, 16);
    EXPECT_TRUE(fs::is_empty(elsewhere_));
    AnswerSetupBox();
    ExpectInstalled();
}

// The second attack: the user's own folder, but others may write into it, and
// another account has put its Setup.exe and a library there.
TEST_F(StagingFolderUnderAttack, FolderOthersMayWriteIntoIsRefusedAndTheirFilesStayAsTheyAre) {
    fs::create_directories(Staging());
    fs::permissions(Staging(), fs::perms::all);
    ASSERT_TRUE(AsOtherAccount(WriteAs, (Staging() / "Setup.exe").string(), "another account's program"));
    ASSERT_TRUE(AsOtherAccount(WriteAs, (Staging() / "version.dll").string(), "another account's library"));

    const Run run = RunProgram(kProgram, true);

    ExpectErrorBox(run, "EPreInstallError",
                   "The staging folder \"" + WindowsStaging() +
                       "\" is not used: other accounts may add, replace or delete files in it.");
    EXPECT_EQ(ReadFile(Staging() / "Setup.exe"), "another account's program");
    EXPECT_EQ(std::distance(fs::directory_iterator(Staging()), fs::directory_iterator()), 2);
    ExpectNothingLaunched();
}

// Files another account left in the user's folder (when it was open to others)
// are not rewritten in place, which would keep them that account's, and let it
// rewrite Setup.exe after the run has closed it: the run puts new files of its
// own there. The other account keeps the old files (here by a hard link, as a
// handle would) and rewrites them once the run is over. A file not in the table
// is left alone.
TEST_F(StagingFolderUnderAttack, FilesAnotherAccountLeftAreReplacedByNewFilesOfTheRun) {
    fs::create_directories(Staging());
    fs::permissions(Staging(), fs::perms::owner_all);
    const fs::path kept = fs::path(WORK_DIR) / "kept";
    fs::remove_all(kept);
    fs::create_directories(kept);
    for (const char* name : {"Setup.exe", "Readme.txt", "Notes.txt"}) {
        WriteFile(Staging() / name, std::string("left by another account: ") + name);
        ASSERT_EQ(chown((Staging() / name).c_str(), kOtherAccount, kOtherAccount), 0);
        fs::create_hard_link(Staging() / name, kept / name);
    }

    const Run run = RunProgram(kProgram, false);
    for (const char* name : {"Setup.exe", "Readme.txt"}) {
        EXPECT_TRUE(AsOtherAccount(WriteAs, (kept / name).string(), "rewritten by another account")) << name;
    }

    EXPECT_EQ(run.exitCode, 0);
    ExpectRowsWritten(0, 16);
    EXPECT_EQ(ReadFile(Staging() / "Setup.exe"), HostExpansionOfSetup());
    for (const char* name : {"Setup.exe", "Readme.txt"}) {
        EXPECT_EQ(StatOf(Staging() / name).st_uid, 0u) << name << " still belongs to the other account";
    }
    EXPECT_EQ(StatOf(Staging() / "Notes.txt").st_uid, kOtherAccount);
    EXPECT_EQ(ReadFile(Staging() / "Notes.txt"), "left by another account: Notes.txt");
    AnswerSetupBox();
    ExpectInstalled();
}

// The third attack: links at the payload's names, to files elsewhere, and links
// that lead nowhere yet (a new file would be created where they point). Neither
// file is written through its link, none is created through one, and no program
// is started through one.
TEST_F(StagingFolderUnderAttack, LinksAtPayloadNamesAreRefusedAndNothingIsWrittenThroughThem) {
    const fs::path outside = fs::path(WORK_DIR) / "outside";
    const std::string kLinkReason = ": a link (symbolic link or junction) to another place stands at its name";
    const struct {
        const char* name;
        std::size_t rowsWritten;  // before the link's name is reached
        bool targetExists;
        std::string reason;       // after the file's name in the report
    } cases[] = {
        {"Readme.txt", 4, true, kLinkReason},
        {"Setup.exe", 16, true, kLinkReason},
        // The name is taken: a file of this run is created new, never where a link leads.
        {"Readme.txt", 4, false, ""},
        {"Setup.exe", 16, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.targetExists ? "" : ", leading nowhere"));
        fs::remove_all(Staging());
        fs::remove_all(outside);
        fs::create_directories(Staging());
        fs::create_directories(outside);
        fs::permissions(Staging(), fs::perms::owner_all);
        if (c.targetExists) WriteFile(outside / c.name, "a file outside the staging folder");
        fs::create_symlink(outside / c.name, Staging() / c.name);

        const Run run = RunProgram(kProgram, true);

        ExpectErrorBox(run, "EFCreateError", "Cannot create file \"" + WindowsStaging() + "\\" + c.name + "\"" +
                                                 c.reason + ".");
        if (c.targetExists) {
            EXPECT_EQ(ReadFile(outside / c.name), "a file outside the staging folder");
        } else {
            EXPECT_FALSE(fs::exists(outside / c.name)) << "created through the link";
        }
        EXPECT_TRUE(fs::is_symlink(Staging() / c.name));
        ExpectRowsWritten(0, c.rowsWritten);
        ExpectNothingLaunched();
    }
}

// The attack on the way: TEMP (or its parent) is another account's link in the
// shared temporary folder, to a folder of the user's. Held where the run creates
// Setup.exe, the other account re-points the link at its own tree and puts a
// Setup.ex_ there. The run writes, expands and starts only in the place the link
// led to when it began.
TEST_F(StagingFolderUnderAttack, LinkAboveTheStagingFolderRePointedMidRunRedirectsNothing) {
    const fs::path users = fs::path(WORK_DIR) / "users-temp";
    const fs::path link = fs::path(session_.TempFolder()) / "link";
    const struct {
        const char* name;
        fs::path linkTarget;     // what the link leads to at the start
        fs::path temp;           // TEMP, through the link
        fs::path staging;        // where the run must stage
        fs::path attackerSetup;  // the other account's container, reached after the re-pointing
    } cases[] = {
        {"TEMP is the link", users, link, users / "Inst-Vendra", elsewhere_ / "Inst-Vendra" / "Setup.ex_"},
        {"TEMP's parent is the link", users, link / "Temp", users / "Temp" / "Inst-Vendra",
         elsewhere_ / "Temp" / "Inst-Vendra" / "Setup.ex_"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(users);
        fs::create_directories(c.temp == link ? users : users / "Temp");
        fs::remove(link);
        ASSERT_TRUE(AsOtherAccount(MakeLink, c.linkTarget.string(), link.string()));
        WriteFile(c.attackerSetup, "");
        session_.UseTempFolder(c.temp.string());
        tempMoved_ = true;
        fs::remove_all(InstallFolder());

        const HeldRun run = RunHeldAt("CreateFileA", "\\Setup.exe", [&] {
            EXPECT_TRUE(AsOtherAccount(Rename, link.string(), link.string() + "-old"));
            EXPECT_TRUE(AsOtherAccount(MakeLink, elsewhere_.string(), link.string())) << "the link was not re-pointed";
            // A container that expands: a run misled there starts its Setup.exe, and shows it at once.
            fs::copy_file(c.staging / "Setup.ex_", c.attackerSetup, fs::copy_options::overwrite_existing);
        }, false);

        ExpectExitCode(run, 0);
        EXPECT_EQ(fs::read_symlink(link), elsewhere_);
        const auto rows = wine_test::ReadManifest(SAMPLE_MANIFEST);
        for (const auto& row : rows) {
            EXPECT_EQ(ReadFile(c.staging / row.file), resources_.at(wine_test::StoredName(row))) << row.file;
        }
        EXPECT_TRUE(fs::exists(c.staging / "Setup.exe"));
        EXPECT_EQ(ReadFile(c.attackerSetup), ReadFile(c.staging / "Setup.ex_"));
        EXPECT_FALSE(fs::exists(c.attackerSetup.parent_path() / "Setup.exe")) << "expanded in the other tree";
        AnswerSetupBox();
        const std::string log = ReadFile(InstallFolder() / "install.log");
        EXPECT_NE(log.find("Result: OK"), std::string::npos) << log;
        EXPECT_EQ(ReadFile(InstallFolder() / "Readme.txt"), ReadFile(c.staging / "Readme.txt"));
        fs::remove(link.string() + "-old");
    }
}

// A TEMP that leads into another account's tree from the start: the way is refused
// before anything is created, naming the folder.
TEST_F(StagingFolderUnderAttack, TemporaryFolderLeadingIntoAnotherAccountsTreeIsRefused) {
    const fs::path link = fs::path(session_.TempFolder()) / "link";
    ASSERT_TRUE(AsOtherAccount(MakeLink, elsewhere_.string(), link.string()));
    session_.UseTempFolder(link.string());
    tempMoved_ = true;

    const Run run = RunProgram(kProgram, true);

    const std::string folder = WineSession::WindowsPath(elsewhere_.string());
    ExpectErrorBox(run, "EPreInstallError",
                   "The staging folder \"" + folder + "\\Inst-Vendra\" is not used: the folder \"" + folder +
                       "\" on its way belongs to another account.");
    EXPECT_TRUE(fs::is_empty(elsewhere_)) << "written into the other account's tree";
    ExpectNothingLaunched();
}

// Products made up for these tests, built from the shipped stub as a vendor
// builds them: by the host hzl and by hzl.exe under Wine, to the same bytes. Their
// names are nothing like the sample's: a file name with a blank, one with a
// Windows-1252 letter, the setup row where the manifest puts it; their setup
// program notes the folder it was started in.
struct MadeUpProduct {
    std::string name;       // the product line's name
    std::string manifest;   // its text
    std::vector<std::pair<std::string, std::string>> plainFiles;  // staged as they are: file name, content
    std::vector<std::string> packedFiles;                         // staged as containers
};

const std::string kShippedStub = (fs::path(PREINSTALL_EXE).parent_path() / "preinstall-stub.exe").string();
const std::string kMarkStart = TEST_PROGRAMS_DIR "/mark_start.exe";

// "07" for 7: the rows' numbers in their names.
std::string TwoDigits(int number) {
    char digits[4];
    std::snprintf(digits, sizeof digits, "%02d", number);
    return digits;
}

// "Orvane Desk": three rows, the setup row the second.
MadeUpProduct ThreeRowProduct() {
    return {"Orvane Desk",
            "product \"Orvane Desk\"\ncompany \"Orvane & Co\"\n"
            "Welcome \"Read Me.txt\" plain \"read me.txt\"\n"
            "Kick Setup.ex_ packed mark_start.exe\n"
            "Menu_2 Caf\xC3\xA9.dat packed cafe.dat\n",
            {{"Read Me.txt", "read me first\r\n"}},
            {"Caf\xC3\xA9.dat"}};
}

// "Brellis": forty rows, the setup row the twentieth.
MadeUpProduct FortyRowProduct() {
    MadeUpProduct product{"Brellis", "product Brellis\n", {}, {}};
    for (int row = 1; row <= 40; ++row) {
        const std::string number = TwoDigits(row);
        if (row == 20) {
            product.manifest += "Go Setup.ex_ packed mark_start.exe\n";
            continue;
        }
        const std::string file = row == 1 ? "Read Me.txt" : row == 2 ? "Caf\xC3\xA9.dat" : "piece-" + number + ".bin";
        const bool packed = row % 3 == 0;
        product.manifest += "Part_" + number + " \"" + file + "\" " + (packed ? "packed" : "plain") + " part" + number + "\n";
        if (packed)
            product.packedFiles.push_back(file);
        else
            product.plainFiles.push_back({file, "part " + number + "\r\n"});
    }
    return product;
}

class MadeUpProductsUnderWine : public PreinstallUnderWine {
protected:
    // The product's folder with its manifest and sources; returns it.
    static fs::path WritePayload(const MadeUpProduct& product) {
        const fs::path folder = fs::path(WORK_DIR) / "products" / product.name;
        fs::remove_all(folder);
        WriteFile(folder / "product.manifest", product.manifest);
        WriteFile(folder / "read me.txt", "read me first\r\n");
        WriteFile(folder / "cafe.dat", "caf\xE9 au lait\r\n");
        for (int row = 1; row <= 40; ++row) {
            const std::string number = TwoDigits(row);
            WriteFile(folder / ("part" + number), "part " + number + "\r\n");
        }
        fs::copy_file(kMarkStart, folder / "mark_start.exe");
        return folder;
    }

    // The product built by both hzl into folder/linux and folder/windows under one
    // file name; returns the Windows build's program.
    static fs::path BuildBothWays(const MadeUpProduct& product, const fs::path& folder) {
        const std::string file = product.name + ".exe";
        fs::create_directories(folder / "linux");
        fs::create_directories(folder / "windows");
        const std::string linux = "cd '" + folder.string() + "' && " + HZL_EXECUTABLE +
                                  " build product.manifest --stub '" + kShippedStub + "' -o 'linux/" + file +
                                  "' >linux.log 2>&1";
        EXPECT_EQ(std::system(linux.c_str()), 0) << ReadFile(folder / "linux.log");
        const std::string log = (folder / "windows.log").string();
        fs::create_directories(session_.TempFolder());  // where hzl.exe makes its work folder
        const pid_t process = session_.Launch(HZL_WIN32_EXE,
                                              "build product.manifest --stub '" + WineSession::WindowsPath(kShippedStub) +
                                                  "' -o 'windows/" + file + "'",
                                              "-all", log, folder.string());
        const wine_test::ProgramResult built = session_.WaitFor(process, log, kRunWaitSeconds);
        EXPECT_EQ(built.exitCode, 0) << built.log;
        EXPECT_EQ(ReadFile(folder / "windows" / file), ReadFile(folder / "linux" / file)) << "hzl.exe built other bytes";
        return folder / "windows" / file;
    }

    static fs::path StagingOf(const std::string& product) { return fs::path(session_.TempFolder()) / ("Inst-" + product); }

    // The product's files in its staging folder, and its setup started there:
    // its note names the folder.
    static void ExpectStagedAndStarted(const MadeUpProduct& product) {
        const fs::path staging = StagingOf(product.name);
        for (const auto& [file, content] : product.plainFiles) EXPECT_EQ(ReadFile(staging / file), content) << file;
        for (const std::string& file : product.packedFiles) EXPECT_EQ(ReadFile(staging / file).substr(0, 4), "!HZL") << file;
        EXPECT_EQ(ReadFile(staging / "Setup.exe"), ReadFile(kMarkStart));
        const fs::path note = staging / "started.txt";
        for (int waited = 0; waited < kRunWaitSeconds * 10 && ReadFile(note).empty(); ++waited)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        EXPECT_EQ(ReadFile(note), session_.WindowsTempFolder() + "Inst-" + product.name) << "the setup did not start there";
    }
};

TEST_F(MadeUpProductsUnderWine, EachStagesIntoItsOwnFolderAndStartsItsSetupThere) {
    for (const MadeUpProduct& product : {ThreeRowProduct(), FortyRowProduct()}) {
        SCOPED_TRACE(product.name);
        const fs::path program = BuildBothWays(product, WritePayload(product));

        const Run run = RunProgram(program.string(), false);

        EXPECT_EQ(run.exitCode, 0);
        ExpectStagedAndStarted(product);
        EXPECT_FALSE(fs::exists(Staging())) << "the sample's folder was made";
    }
}

// The second product's run meets the first's (the sample's) while that is held,
// and goes its own way: no mutex of the other product keeps it out.
TEST_F(MadeUpProductsUnderWine, TheSampleAndAnotherProductStartedTogetherEachRunTheirOwn) {
    const MadeUpProduct other = ThreeRowProduct();
    const fs::path program = BuildBothWays(other, WritePayload(other));
    const std::string log = std::string(WORK_DIR) + "/together.log";
    const pid_t process = session_.Launch(kStartTogether,
                                          "'" + WineSession::WindowsPath(kProgram) + "' '" + WindowsStaging() +
                                              "' FlushFileBuffers '" + WineSession::WindowsPath(program.string()) + "'",
                                          "-all", log);
    const wine_test::ProgramResult result = session_.WaitFor(process, log, kRunWaitSeconds);

    const std::string report = wine_test::WithoutCarriageReturns(result.log);
    EXPECT_EQ(result.exitCode, 0) << report;
    EXPECT_NE(report.find("first run held at FlushFileBuffers\n"), std::string::npos) << report;
    EXPECT_NE(report.find("exit codes 0 0\n"), std::string::npos) << report;
    ExpectStagedAndStarted(other);
    AnswerSetupBox();
    ExpectRowsWritten(0, 16);
    ExpectInstalled();
    for (const char* file : {"Read Me.txt", "started.txt"})
        EXPECT_FALSE(fs::exists(Staging() / file)) << file << " of the other product in the sample's folder";
}

// A program whose table is damaged, or the shipped stub with its empty table, ends
// with the report and exit code 1, before anything is written.
TEST_F(MadeUpProductsUnderWine, ADamagedTableOrTheStubEndsWithTheReportAndWritesNothing) {
    const MadeUpProduct product = ThreeRowProduct();
    const fs::path built = BuildBothWays(product, WritePayload(product));
    const pe::TablePlace place = pe::FindTablePlace(pe::ReadPeImage(built.string()));
    const struct {
        const char* name;
        void (*damage)(std::string& file, std::uint64_t place);
        const char* message;
    } cases[] = {
        {"count-past-the-place", [](std::string& file, std::uint64_t at) { file[at + 8] = file[at + 9] = '\xFF'; },
         "The program is damaged: its payload table counts more rows than its place holds."},
        {"names-overwritten",
         [](std::string& file, std::uint64_t at) {
             const std::uint64_t names = at + preinstall::table::HeaderSize + 3 * preinstall::table::RowSize;
             for (std::uint64_t i = names; i < at + preinstall::table::PlaceSize; ++i) file[i] = 'x';
         },
         "The program is damaged: its payload table does not match its digest."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string bytes = ReadFile(built);
        c.damage(bytes, place.fileOffset);
        const fs::path damaged = fs::path(WORK_DIR) / (std::string(c.name) + ".exe");
        WriteFile(damaged, bytes);

        ExpectErrorBox(RunProgram(damaged.string(), true), "EPreInstallError", c.message, damaged.filename().string());
        EXPECT_FALSE(fs::exists(StagingOf(product.name)));
    }
    ExpectErrorBox(RunProgram(kShippedStub, true), "EPreInstallError",
                   "This program carries no payload: it is the stub that hzl build makes pre-installers from.",
                   "preinstall-stub.exe");
    EXPECT_FALSE(fs::exists(Staging()));
}

}  // namespace
