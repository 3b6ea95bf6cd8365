// Setup.exe itself under Wine, started as the pre-installer starts it: from a
// staging folder filled by hand with the sample payload (containers packed with
// the host hzl), that folder as its working directory, no parameters. Checks the
// box it shows, its exit code, the installed files and the install log, and that
// the installed programs start; and the same install for users whose folders
// have names the ANSI code page cannot spell. Skips when Wine or the Windows
// build is missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "wine_session.h"

namespace {

namespace fs = std::filesystem;
using wine_test::ProgramResult;
using wine_test::WineSession;

// Generous bounds for a slow, busy machine; they end a hung run, they time nothing.
constexpr int kRunWaitSeconds = 180;

// Staged name, source in the payload folder; containers are packed from the source.
struct StagedFile {
    const char* staged;
    const char* source;
};
const StagedFile kStagedFiles[] = {
    {"Quorvel.ex_", "Quorvel.exe"},   {"Vigil.ex_", "Vigil.exe"},         {"Quorvel.ch_", "Quorvel.chm"},
    {"HintList.tx_", "HintList.txt"}, {"Readme.txt", "Readme.txt"},       {"Chime.wav", "Chime.wav"},
    {"Terms.txt", "Terms.txt"},       {"Scan32.dl_", "Scan32.dll"},       {"HolidayD.da_", "HolidayD.dat"},
    {"HolidayA.da_", "HolidayA.dat"}, {"HolidayCH.da_", "HolidayCH.dat"}, {"Quotes.da_", "Quotes.dat"},
    {"TripPrep.chkl", "TripPrep.chkl"}, {"GearList.chkl", "GearList.chkl"}, {"Setup.ex_", "Setup.exe"},
    {"Setup.lst", "Setup.lst"}};

std::string ContentOf(const fs::path& path) { return wine_test::ReadWholeFile(path.string()); }

std::vector<std::string> LinesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::string::size_type start = 0;
    for (auto end = text.find("\r\n"); end != std::string::npos; end = text.find("\r\n", start)) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

class SetupUnderWine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // Wine reads Unix file names and its command lines in the locale's
        // character set: UTF-8, as the test writes them. The "C" language also
        // fixes Wine's ANSI code page at Windows-1252, which lacks "Ł".
        setenv("LC_ALL", "C.UTF-8", 1);
        skipReason_ = WineSession::MissingTool();
        if (!skipReason_.empty()) return;
        if (!fs::exists(SETUP_EXE) || !fs::exists(fs::path(PAYLOAD_DIR) / "Setup.lst")) {
            skipReason_ = "the Windows build (" SETUP_EXE ", " PAYLOAD_DIR ") is missing";
            return;
        }
        startFailure_ = session_.Start(WINE_TEST_ROOT);
    }
    static void TearDownTestSuite() { session_.Stop(); }

    // The staging folder; the cases for other user names put it elsewhere.
    virtual fs::path StageFolder() const { return fs::path(session_.DriveC()) / "stage"; }

    void SetUp() override {
        if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
        ASSERT_EQ(startFailure_, "") << "the Wine session did not start";
        stage_ = StageFolder();
        fs::remove_all(stage_);
        fs::create_directories(stage_);
        for (const fs::path& users : {fs::path(session_.DriveC()) / "users"}) {
            for (const auto& user : fs::directory_iterator(users)) fs::remove_all(user.path() / "AppData/Local/Vendra");
        }
        for (const StagedFile& file : kStagedFiles) Stage(file);
        fs::copy_file(SETUP_EXE, stage_ / "Setup.exe");
        fs::create_directories(WINE_TEST_ROOT "/screenshots");
    }

    void Stage(const StagedFile& file) const {
        const fs::path source = fs::path(PAYLOAD_DIR) / file.source;
        if (std::string(file.staged) == file.source) {
            fs::copy_file(source, stage_ / file.staged);
            return;
        }
        const std::string pack =
            std::string(HZL_TOOL) + " pack -l 9 -o '" + (stage_ / file.staged).string() + "' '" + source.string() + "'";
        ASSERT_EQ(std::system(pack.c_str()), 0) << pack;
    }

    ProgramResult RunSetup(const std::string& boxTitle) const {
        const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        return session_.RunAnsweringBoxes((stage_ / "Setup.exe").string(), stage_.string(), boxTitle,
                                          WINE_TEST_ROOT "/screenshots/" + name + ".png", kRunWaitSeconds);
    }

    // Runs an installed program from the staging folder, answering its box.
    ProgramResult RunInstalled(const fs::path& program, const std::string& boxTitle) const {
        return session_.RunAnsweringBoxes(program.string(), stage_.string(), boxTitle, "", kRunWaitSeconds);
    }

    // The Unix path of a Windows path on drive C:.
    fs::path UnixPathOf(const std::string& windowsPath) const {
        std::string relative = windowsPath.substr(3);
        for (char& c : relative) c = c == '\\' ? '/' : c;
        return fs::path(session_.DriveC()) / relative;
    }

    // The installed folder, found through the user's local application data folder.
    fs::path InstallFolder() const {
        for (const auto& user : fs::directory_iterator(fs::path(session_.DriveC()) / "users")) {
            const fs::path folder = user.path() / "AppData/Local/Vendra/Quorvel";
            if (fs::exists(folder)) return folder;
        }
        return {};
    }

    // A successful run: the box names `windowsFolder` (a folder on drive C:), which
    // holds the fourteen product files byte for byte and an install log that says so.
    void ExpectInstalledIn(const ProgramResult& setup, const std::string& windowsFolder) const {
        EXPECT_EQ(setup.exitCode, 0);
        ASSERT_EQ(setup.boxTexts.size(), 1u) << setup.log;
        EXPECT_EQ(setup.boxTexts[0], "Quorvel 1.0.0 has been installed in the folder\n" + windowsFolder);
        const fs::path folder = UnixPathOf(windowsFolder);
        ASSERT_EQ(folder, InstallFolder());

        std::size_t installed = 0;
        for (const StagedFile& file : kStagedFiles) {
            if (std::string(file.source).starts_with("Setup.")) continue;  // the setup itself is not installed
            EXPECT_EQ(ContentOf(folder / file.source), ContentOf(fs::path(PAYLOAD_DIR) / file.source)) << file.source;
            ++installed;
        }
        EXPECT_EQ(installed, 14u);
        const std::vector<std::string> log = LinesOf(ContentOf(folder / "install.log"));
        ASSERT_EQ(log.size(), 3u + 14u + 1u);
        EXPECT_EQ(log[2], "Folder: " + windowsFolder);
        EXPECT_EQ(log[3], "expand Quorvel.ex_ (" + std::to_string(fs::file_size(stage_ / "Quorvel.ex_")) +
                              " bytes) -> Quorvel.exe (" + std::to_string(fs::file_size(folder / "Quorvel.exe")) +
                              " bytes): OK");
        EXPECT_EQ(log.back(), "Result: OK, 14 of 14 files installed");
    }

    inline static WineSession session_;
    inline static std::string skipReason_;
    inline static std::string startFailure_;
    fs::path stage_;
};

TEST_F(SetupUnderWine, InstallsTheProductWhoseProgramsThenStart) {
    const ProgramResult setup = RunSetup("Quorvel Setup");

    const std::string user = fs::path(session_.LocalAppData()).parent_path().parent_path().filename();
    const std::string windowsFolder = "C:\\users\\" + user + "\\AppData\\Local\\Vendra\\Quorvel";
    ExpectInstalledIn(setup, windowsFolder);
    if (HasFatalFailure()) return;
    const fs::path folder = UnixPathOf(windowsFolder);

    // Quorvel.exe shows the line it gets from the Scan32.dll installed beside it.
    const ProgramResult quorvel = RunInstalled(folder / "Quorvel.exe", "Quorvel");
    EXPECT_EQ(quorvel.exitCode, 0);
    ASSERT_EQ(quorvel.boxTexts.size(), 1u);
    EXPECT_EQ(quorvel.boxTexts[0], "Quorvel, the travel planner by Vendra.\n\n"
                                   "Route scanner ready: holiday calendars for Germany, Austria and Switzerland.");
    const ProgramResult vigil = RunInstalled(folder / "Vigil.exe", "Vigil");
    EXPECT_EQ(vigil.exitCode, 0);
    ASSERT_EQ(vigil.boxTexts.size(), 1u);
    EXPECT_TRUE(vigil.boxTexts[0].starts_with("Reminder from Quorvel:")) << vigil.boxTexts[0];
}

TEST_F(SetupUnderWine, ADamagedContainerIsNamedWithTheModulesMessageAndEndsTheInstall) {
    std::ofstream(stage_ / "Scan32.dl_", std::ios::binary | std::ios::trunc) << "MZ, not a container";

    const ProgramResult setup = RunSetup("Quorvel Setup");

    EXPECT_EQ(setup.exitCode, 1);
    ASSERT_EQ(setup.boxTexts.size(), 1u) << setup.log;
    const fs::path folder = InstallFolder();
    ASSERT_FALSE(folder.empty());
    EXPECT_EQ(setup.boxTexts[0].substr(0, setup.boxTexts[0].rfind("\n\n")),
              "Setup could not install Scan32.dll (from Scan32.dl_).\n\n"
              "Lzrw1 : C:\\stage\\Scan32.dl_ : NOT A COMPRESSED FILE !");
    EXPECT_TRUE(fs::exists(folder / "Terms.txt"));       // listed before Scan32.dl_
    EXPECT_FALSE(fs::exists(folder / "Scan32.dll"));     // no partial output
    EXPECT_FALSE(fs::exists(folder / "HolidayD.dat"));   // listed after it
    const std::vector<std::string> log = LinesOf(ContentOf(folder / "install.log"));
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[log.size() - 2],
              "expand Scan32.dl_ -> Scan32.dll: FAILED: Lzrw1 : C:\\stage\\Scan32.dl_ : NOT A COMPRESSED FILE !");
    EXPECT_EQ(log.back(), "Result: FAILED, 7 of 14 files installed");
}

TEST_F(SetupUnderWine, AMissingSetupListIsNamedAndNothingIsInstalled) {
    fs::remove(stage_ / "Setup.lst");

    const ProgramResult setup = RunSetup("Vendra Setup");

    EXPECT_EQ(setup.exitCode, 1);
    ASSERT_EQ(setup.boxTexts.size(), 1u) << setup.log;
    EXPECT_EQ(setup.boxTexts[0], "Setup could not install the product.\n\nCannot open C:\\stage\\Setup.lst.");
    EXPECT_TRUE(InstallFolder().empty());
}

// A user named `GetParam()`, whose downloads folder Setup.exe runs from and whose
// local application data folder it installs into (the shell's answer, set in the
// registry's User Shell Folders, for this user's profile). "Łukasz" has a letter
// that Windows-1252 lacks: the ANSI calls would give the look-alike "Lukasz", a
// folder that does not exist. "Jürgen" is spelt by Windows-1252 and must work as
// before.
class SetupForUser : public SetupUnderWine, public ::testing::WithParamInterface<const char*> {
protected:
    static constexpr char kShellFolders[] =
        "HKCU\\Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\User Shell Folders";
    static constexpr char kLocalAppData[] = "Local AppData";

    fs::path Profile() const { return fs::path(session_.DriveC()) / "users" / GetParam(); }
    fs::path StageFolder() const override { return Profile() / "Downloads"; }

    void SetUp() override {
        SetupUnderWine::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        // The profile exists, as a real user's does: the shell answers only with a folder that is there.
        fs::create_directories(Profile() / "AppData/Local");
        ASSERT_TRUE(session_.SetRegistryValue(kShellFolders, kLocalAppData, "REG_EXPAND_SZ",
                                              "C:\\users\\" + std::string(GetParam()) + "\\AppData\\Local"));
    }

    void TearDown() override {
        if (IsSkipped()) return;
        EXPECT_TRUE(session_.SetRegistryValue(kShellFolders, kLocalAppData, "REG_EXPAND_SZ",
                                              "%USERPROFILE%\\AppData\\Local"));
        fs::remove_all(Profile());
    }
};

TEST_P(SetupForUser, InstallsFromTheUsersFolderIntoTheUsersLocalApplicationData) {
    const ProgramResult setup = RunSetup("Quorvel Setup");

    ExpectInstalledIn(setup, "C:\\users\\" + std::string(GetParam()) + "\\AppData\\Local\\Vendra\\Quorvel");
    EXPECT_FALSE(fs::exists(fs::path(session_.DriveC()) / "users/Lukasz")) << "the look-alike folder was made";
}

INSTANTIATE_TEST_SUITE_P(Names, SetupForUser, ::testing::Values("Łukasz", "Jürgen"),
                         [](const ::testing::TestParamInfo<const char*>& name) {
                             return name.index == 0 ? std::string("NotInTheAnsiCodePage")
                                                    : std::string("InTheAnsiCodePage");
                         });

}  // namespace
