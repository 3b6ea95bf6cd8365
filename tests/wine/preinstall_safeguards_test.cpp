// Safeguards of preinstall.exe that its results alone do not show, checked in
// Wine's relay trace of the calls concerned (WINEDEBUG=+relay, with RelayInclude
// naming them) and against the program file's section table:
//   - the library search is restricted to the system folder before the program
//     makes any call that may load a library, and before any library is loaded;
//   - the error box is task-modal, with the error icon and an OK button;
//   - the report's code address lies in the program's code;
//   - the files of the staging folder are opened unshared, and the folder itself
//     is held without shared deletion, opened as itself rather than a link's target,
//     and never closed while the run goes on (Wine lets a held folder be renamed
//     all the same, so only the trace shows it held);
//   - Setup.exe is launched with show command 5 (SW_SHOW).
// And a write that fails part-way, made with a file-size limit on the program
// alone, which needs neither root nor the right to mount: EWriteError naming the
// file, the partial file kept and the run stopped.
//
// The cases share one Wine prefix; the complete run and the failed run that the
// trace cases read are made once each.

#include <gtest/gtest.h>

#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <optional>
#include <regex>
#include <set>
#include <sstream>

#include "pe/pe_image.h"
#include "relay_trace.h"
#include "sample_payload.h"
#include "test_programs.h"
#include "wine_session.h"

namespace {

namespace fs = std::filesystem;
using namespace wine_test::programs;
using wine_test::AddressRange;
using wine_test::CallsFrom;
using wine_test::RelayCall;
using wine_test::WineSession;

// Every call a case looks at, and those that may load a library, so that one
// trace serves all cases and stays small.
constexpr char kTracedCalls[] =
    "SetDefaultDllDirectories;LoadLibraryA;LoadLibraryW;LoadLibraryExA;LoadLibraryExW;GetTempPathA;GetTempPathW;"
    "CreateFileA;CreateFileW;CloseHandle;ShellExecuteA;MessageBoxA;MessageBoxW";

constexpr std::uint32_t kLoadLibrarySearchSystem32 = 0x800;
constexpr std::uint32_t kErrorBoxStyle = 0x2000 | 0x10 | 0x0;  // MB_TASKMODAL | MB_ICONERROR | MB_OK
constexpr std::uint32_t kShowCommand = 5;                       // SW_SHOW
constexpr std::uint32_t kSectionHoldsCode = 0x20;               // IMAGE_SCN_CNT_CODE
constexpr unsigned kFileSizeLimitKiB = 60;

std::string Hex(std::uint32_t value) {
    std::ostringstream text;
    text << std::hex << std::setw(8) << std::setfill('0') << value;
    return text.str();
}

// The program's code section at its preferred base, where Wine loads it.
AddressRange CodeOf(const std::string& program) {
    const pe::PeImage image = pe::ReadPeImage(program);
    for (const pe::Section& section : image.sections) {
        if ((section.characteristics & kSectionHoldsCode) != 0) {
            const std::uint32_t begin = image.imageBase + section.virtualAddress;
            return {begin, begin + section.virtualSize};
        }
    }
    return {};
}

// The "Max file size" line of /proc/PID/limits of the wineserver serving
// `prefix` (it inherits WINEPREFIX from the Wine process that started it);
// empty when none is found.
std::string WineserverFileSizeLimit(const std::string& prefix) {
    for (const auto& process : fs::directory_iterator("/proc")) {
        const std::string command = wine_test::ReadWholeFile((process.path() / "comm").string());
        if (!command.starts_with("wineserver")) continue;
        const std::string environment = wine_test::ReadWholeFile((process.path() / "environ").string());
        if (environment.find(std::string("WINEPREFIX=") + prefix + '\0') == std::string::npos) continue;
        std::istringstream limits(wine_test::ReadWholeFile((process.path() / "limits").string()));
        for (std::string line; std::getline(limits, line);) {
            if (line.starts_with("Max file size")) return line;
        }
    }
    return "";
}

class PreinstallSafeguards : public testing::Test {
protected:
    // A run as the cases read it: the trace of the program's main thread, the
    // boxes it showed and what it left in the staging folder.
    struct ObservedRun {
        int exitCode = -1;
        bool boxAnswered = false;
        std::vector<std::string> boxTexts;
        wine_test::RelayTrace trace;
        AddressRange code;
        std::set<std::string> stagedFiles;
    };

    static void SetUpTestSuite() {
        for (const std::string& program : {kProgram, kMissingRowProgram}) {
            if (!fs::exists(program)) {
                skipReason_ = "the Windows build is missing (" + program + ")";
                return;
            }
        }
        skipReason_ = WineSession::MissingTool();
        if (!skipReason_.empty()) return;
        startFailure_ = session_.Start(WORK_DIR);
        if (startFailure_.empty() &&
            !session_.SetRegistryValue("HKCU\\Software\\Wine\\Debug", "RelayInclude", "REG_SZ", kTracedCalls)) {
            startFailure_ = "RelayInclude could not be set";
        }
    }

    static void TearDownTestSuite() { session_.Stop(); }

    void SetUp() override {
        if (!skipReason_.empty()) GTEST_SKIP() << skipReason_;
        ASSERT_EQ(startFailure_, "") << "the Wine session did not start";
    }

    static fs::path Staging() { return fs::path(session_.TempFolder()) / "Inst-Vendra"; }
    static std::string WindowsStaging() { return session_.WindowsTempFolder() + "Inst-Vendra"; }
    static fs::path InstallFolder() { return fs::path(session_.LocalAppData()) / "Vendra" / "Quorvel"; }
    static std::string Artefact(const std::string& name) { return std::string(ARTEFACTS_DIR) + "/" + name + ".png"; }

    // Runs `program` under `debug` from an empty temporary folder, answering the
    // box titled `boxTitle` (the program's own, or the setup's it starts).
    static ObservedRun Observe(const std::string& program, const std::string& debug, const std::string& boxTitle,
                               const std::string& name) {
        fs::remove_all(session_.TempFolder());
        fs::remove_all(InstallFolder());
        const std::string log = std::string(WORK_DIR) + "/" + name + ".log";
        const pid_t process = session_.Launch(program, "", debug, log);
        ObservedRun run;
        run.boxAnswered = session_.AnswerBox(boxTitle, Artefact(name), kBoxWaitSeconds);
        const wine_test::ProgramResult result = session_.WaitFor(process, log, kRunWaitSeconds);
        run.exitCode = result.exitCode;
        run.boxTexts = wine_test::BoxTexts(result.log);
        run.trace = wine_test::MainThreadTrace(result.log);
        run.code = CodeOf(program);
        if (fs::exists(Staging())) {
            for (const auto& file : fs::directory_iterator(Staging())) run.stagedFiles.insert(file.path().filename());
        }
        return run;
    }

    // preinstall.exe run to its end; the setup it starts is answered.
    static const ObservedRun& CompleteRun() {
        static const ObservedRun run = Observe(kProgram, "+relay", "Quorvel Setup", "complete-run");
        return run;
    }

    // A run that ends in the error box: the build that lacks row 7's resource.
    static const ObservedRun& FailedRun() {
        static const ObservedRun run = Observe(kMissingRowProgram, "+msgbox,+relay", "Application Error", "failed-run");
        return run;
    }

    static void ExpectCompleted(const ObservedRun& run) {
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_TRUE(run.boxAnswered) << "Setup.exe did not show its box";
        ASSERT_FALSE(run.trace.thread.empty()) << "the trace shows no start of the program";
    }

    static WineSession session_;
    static std::string skipReason_;
    static std::string startFailure_;
};

WineSession PreinstallSafeguards::session_;
std::string PreinstallSafeguards::skipReason_;
std::string PreinstallSafeguards::startFailure_;

TEST_F(PreinstallSafeguards, LibrarySearchIsRestrictedBeforeAnythingMayLoadALibrary) {
    const ObservedRun& run = CompleteRun();
    ExpectCompleted(run);

    const auto& events = run.trace.events;
    const auto restriction = std::find_if(events.begin(), events.end(), [&](const wine_test::RelayEvent& event) {
        return !event.libraryStarted && event.call.function == "SetDefaultDllDirectories" &&
               run.code.Holds(event.call.returnAddress) && event.call.values.size() == 1 &&
               event.call.values[0] == kLoadLibrarySearchSystem32;
    });
    ASSERT_NE(restriction, events.end())
        << "the program never called SetDefaultDllDirectories(LOAD_LIBRARY_SEARCH_SYSTEM32)";
    // Before it, from the entry point on: no library started, and no traced call
    // of the program (the main sequence's first, GetTempPathA, and every call
    // that loads a library are traced).
    for (auto event = events.begin(); event != restriction; ++event) {
        EXPECT_FALSE(event->libraryStarted) << "loaded before the library search was restricted: " << event->line;
        EXPECT_FALSE(!event->libraryStarted && run.code.Holds(event->call.returnAddress))
            << "called before the library search was restricted: " << event->line;
    }
}

TEST_F(PreinstallSafeguards, ErrorBoxIsTaskModalWithTheErrorIconAndAnOkButton) {
    const ObservedRun& run = FailedRun();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_TRUE(run.boxAnswered);

    std::vector<RelayCall> boxes = CallsFrom(run.trace, run.code, "MessageBoxA");
    for (const RelayCall& box : CallsFrom(run.trace, run.code, "MessageBoxW")) boxes.push_back(box);
    ASSERT_EQ(boxes.size(), 1u) << "the program showed no box, or more than one";
    ASSERT_EQ(boxes[0].values.size(), 4u);
    EXPECT_EQ(boxes[0].texts[2], "Application Error");
    EXPECT_EQ(Hex(boxes[0].values[3]), Hex(kErrorBoxStyle)) << "the style is not MB_TASKMODAL | MB_ICONERROR | MB_OK";
}

TEST_F(PreinstallSafeguards, ReportNamesACodeAddressInsideTheProgramsCode) {
    const ObservedRun& run = FailedRun();
    ASSERT_EQ(run.boxTexts.size(), 1u);
    ASSERT_LT(run.code.begin, run.code.end) << "no code section in " << kMissingRowProgram;

    std::smatch address;
    ASSERT_TRUE(std::regex_search(run.boxTexts[0], address, std::regex(" at ([0-9A-F]{8})\\.\n"))) << run.boxTexts[0];
    const auto value = static_cast<std::uint32_t>(std::stoul(address[1], nullptr, 16));
    EXPECT_TRUE(run.code.Holds(value)) << "the report's address " << Hex(value) << " lies outside the code, "
                                       << Hex(run.code.begin) << " to " << Hex(run.code.end);
}

TEST_F(PreinstallSafeguards, FilesOfTheStagingFolderAreOpenedUnshared) {
    const ObservedRun& run = CompleteRun();
    ExpectCompleted(run);

    const std::string folder = WindowsStaging() + "\\";
    std::set<std::string> opened;
    for (const char* function : {"CreateFileA", "CreateFileW"}) {
        for (const RelayCall& open : CallsFrom(run.trace, run.code, function)) {
            ASSERT_EQ(open.values.size(), 7u) << function;
            if (!open.texts[0].starts_with(folder)) continue;
            opened.insert(open.texts[0].substr(folder.size()));
            EXPECT_EQ(open.values[2], 0u) << function << " shares " << open.texts[0] << " (share mode "
                                          << Hex(open.values[2]) << ")";
        }
    }
    // The sixteen payload files and Setup.exe.
    EXPECT_EQ(run.stagedFiles.size(), 17u);
    for (const std::string& file : run.stagedFiles) EXPECT_TRUE(opened.count(file)) << file << " was not opened";
}

// Opened itself, not what a link leads to, and held so that nobody may delete or
// rename it while the run writes into it.
TEST_F(PreinstallSafeguards, StagingFolderIsHeldWithoutSharedDeletion) {
    const ObservedRun& run = CompleteRun();
    ExpectCompleted(run);

    constexpr std::uint32_t kShareDelete = 0x4;
    constexpr std::uint32_t kBackupSemanticsAndOpenReparsePoint = 0x02000000 | 0x00200000;
    std::vector<RelayCall> holds;
    for (const RelayCall& open : CallsFrom(run.trace, run.code, "CreateFileA")) {
        if (open.values.size() == 7 && open.texts[0] == WindowsStaging()) holds.push_back(open);
    }
    ASSERT_EQ(holds.size(), 1u) << "the staging folder was not opened once";
    EXPECT_EQ(holds[0].values[2] & kShareDelete, 0u) << "deletion shared: " << Hex(holds[0].values[2]);
    EXPECT_EQ(holds[0].values[5] & kBackupSemanticsAndOpenReparsePoint, kBackupSemanticsAndOpenReparsePoint)
        << Hex(holds[0].values[5]);
    // Held for the whole run: once opened, its handle is never closed (a handle of
    // the same value closed before it was another's).
    ASSERT_TRUE(holds[0].returned) << "the open of the staging folder has no traced end";
    bool held = false;
    std::size_t closesAfter = 0;
    for (const wine_test::RelayEvent& event : run.trace.events) {
        const RelayCall& call = event.call;
        if (event.libraryStarted || !run.code.Holds(call.returnAddress)) continue;
        if (call.function == "CreateFileA" && call.texts.size() == 7 && call.texts[0] == WindowsStaging()) held = true;
        if (!held || call.function != "CloseHandle" || call.values.size() != 1) continue;
        ++closesAfter;
        EXPECT_NE(call.values[0], holds[0].result) << "the staging folder's handle was closed during the run";
    }
    EXPECT_GT(closesAfter, 0u) << "no close of the program's after the hold is traced";
}

TEST_F(PreinstallSafeguards, SetupIsLaunchedWithShowCommandShow) {
    const ObservedRun& run = CompleteRun();
    ExpectCompleted(run);

    const std::vector<RelayCall> launches = CallsFrom(run.trace, run.code, "ShellExecuteA");
    ASSERT_EQ(launches.size(), 1u);
    ASSERT_EQ(launches[0].values.size(), 6u);
    EXPECT_EQ(launches[0].texts[1], "open");
    EXPECT_EQ(launches[0].texts[2], WindowsStaging() + "\\Setup.exe");
    EXPECT_EQ(launches[0].values[5], kShowCommand) << "the show command is not SW_SHOW";
}

// A write that stops part-way, as on a full disk: the first payload file larger
// than the limit is cut at it.
TEST_F(PreinstallSafeguards, WriteFailingPartWayKeepsThePartialFileAndStopsTheRun) {
    fs::remove_all(session_.TempFolder());
    fs::remove_all(InstallFolder());
    const std::string log = std::string(WORK_DIR) + "/limited-run.log";
    const pid_t process = session_.LaunchWithFileSizeLimit(kProgram, "+msgbox", log, kFileSizeLimitKiB);
    // Read from the window: the text names a path, and the trace would cut it.
    const std::string boxText = session_.BoxText(kBoxText, "Application Error", kBoxWaitSeconds);
    const bool boxAnswered = session_.AnswerBox("Application Error", Artefact("limited-run"), kBoxWaitSeconds);
    const std::string serverLimit = WineserverFileSizeLimit(session_.Prefix());
    const wine_test::ProgramResult result = session_.WaitFor(process, log, kRunWaitSeconds);

    EXPECT_NE(serverLimit.find("unlimited"), std::string::npos) << "the wineserver is limited too: " << serverLimit;
    const auto rows = wine_test::ReadManifest(SAMPLE_MANIFEST);
    const auto resources = wine_test::FileResources(kProgram);
    const auto cut = std::find_if(rows.begin(), rows.end(), [&](const wine_test::ManifestRow& row) {
        return resources.at(wine_test::StoredName(row)).size() > kFileSizeLimitKiB * 1024;
    });
    ASSERT_NE(cut, rows.end()) << "no payload file is larger than the limit";
    for (auto row = rows.begin(); row != cut; ++row) {
        EXPECT_EQ(wine_test::ReadWholeFile((Staging() / row->file).string()), resources.at(wine_test::StoredName(*row)))
            << row->file;
    }
    const std::string partial = wine_test::ReadWholeFile((Staging() / cut->file).string());
    const std::string& whole = resources.at(wine_test::StoredName(*cut));
    EXPECT_EQ(partial.size(), kFileSizeLimitKiB * 1024);
    EXPECT_EQ(partial, whole.substr(0, partial.size()));

    EXPECT_TRUE(boxAnswered);
    const std::vector<std::string> boxes = wine_test::BoxTexts(result.log);
    ASSERT_EQ(boxes.size(), 1u) << result.log;
    const std::regex writeError("Exception EWriteError in module preinstall\\.exe at [0-9A-F]{8}\\.\nStream write error: .*");
    EXPECT_TRUE(std::regex_match(boxText, writeError)) << boxText;
    EXPECT_NE(boxText.find(std::to_string(partial.size()) + " of " + std::to_string(whole.size()) +
                           " bytes written to \"" + WindowsStaging() + "\\" + cut->file + "\""),
              std::string::npos)
        << boxText;
    EXPECT_EQ(result.exitCode, 1);
    for (auto row = cut + 1; row != rows.end(); ++row) EXPECT_FALSE(fs::exists(Staging() / row->file)) << row->file;
    EXPECT_FALSE(fs::exists(Staging() / "Setup.exe"));
    EXPECT_FALSE(fs::exists(InstallFolder()));
}

}  // namespace
