// hzl build under Wine: hzl.exe builds the sample from the stub to the same bytes
// as the Linux hzl, and Windows' own resource lookup (FindResourceEx under Wine)
// finds every row of the built program with the bytes src/pe reads there; a
// signing command that outlives --sign-timeout is ended with what it started.
// Skipped, saying why, when Wine or the Windows build is missing.

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <set>

#include <gtest/gtest.h>

#include "pe/pe_image.h"
#include "run_process.h"
#include "scratch_folder.h"
#include "test_files.h"
#include "wine_session.h"

namespace hzl_build_test {
namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

const std::string kWindowsHzl = PREINSTALL_WIN32_BIN_DIR "/hzl.exe";
const std::string kFindResources = PREINSTALL_WIN32_BIN_DIR "/tests/find_resources.exe";
const std::string kStub = PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";

class BuildUnderWine : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        skipReason = wine_test::WineSession::MissingBuildOrTool({kWindowsHzl, kFindResources, kStub, SAMPLE_PAYLOAD_DIR});
        if (skipReason.empty()) startFailure = session.Start(WINE_WORK_DIR);
    }
    static void TearDownTestSuite() { session.Stop(); }

    // The inputs copied into the scratch folder, so that both builds name them by
    // the same relative paths.
    void SetUp() override {
        // Both this skip and a failed assertion below leave SetUp at once, and gtest then does not
        // run the test body.
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
        ASSERT_EQ(startFailure, "") << "the Wine session did not start";
        fs::create_directories(session.TempFolder());  // where hzl.exe makes its work folder
        fs::create_directories(folder.PathOf("payload"));
        for (const fs::directory_entry& entry : fs::directory_iterator(SAMPLE_PAYLOAD_DIR))
            fs::copy_file(entry.path(), folder.PathOf("payload/" + entry.path().filename().string()));
        fs::copy_file(kStub, folder.PathOf("stub.exe"));
        fs::copy_file(SAMPLE_MANIFEST, folder.PathOf("sample.manifest"));
    }

    // Takes the command by value because it puts "wine" in front. The scratch folder is the
    // working directory, so relative names in the command resolve there and find_resources writes
    // its .bin files there.
    hzl_test::ProcessResult Wine(std::vector<std::string> command) const {
        command.insert(command.begin(), "wine");
        return hzl_test::RunProcess(command, folder.PathOf(""),
                                    {{"WINEPREFIX", session.Prefix()}, {"WINEDEBUG", "-all"}});
    }

    // Only the program and the output name differ between the two ways of running, so a difference
    // in the bytes comes from one of those.
    hzl_test::ProcessResult Build(const std::string& hzl, const std::string& output, bool underWine) const {
        const std::vector<std::string> arguments = {hzl, "build", "sample.manifest", "--payload-dir", "payload",
                                                    "--stub", "stub.exe", "-j", "2", "-o", output};
        return underWine ? Wine(arguments) : hzl_test::RunProcess(arguments, folder.PathOf(""));
    }

    static inline wine_test::WineSession session;
    static inline std::string skipReason;
    static inline std::string startFailure;
    test_support::ScratchFolder folder;
};

// The outputs have one file name, which the program's version information names.
TEST_F(BuildUnderWine, WindowsBuildIsByteIdenticalToLinux) {
    fs::create_directories(folder.PathOf("linux"));
    fs::create_directories(folder.PathOf("windows"));
    const hzl_test::ProcessResult linux = Build(HZL_EXECUTABLE, "linux/Vendra.exe", false);
    ASSERT_EQ(linux.exitCode, 0) << linux.err;
    const hzl_test::ProcessResult windows = Build(kWindowsHzl, "windows/Vendra.exe", true);
    ASSERT_EQ(windows.exitCode, 0) << windows.out << windows.err;
    EXPECT_EQ(hzl_test::FileBytes(folder.PathOf("windows/Vendra.exe")),
              hzl_test::FileBytes(folder.PathOf("linux/Vendra.exe")));
    EXPECT_NE(windows.out.find("written: windows/Vendra.exe"), std::string::npos) << windows.out;
}

// hzl.exe's work folder (with the packing children's logs) is gone after every
// build, and nothing says it could not be removed.
TEST_F(BuildUnderWine, WindowsBuildsLeaveNoWorkFiles) {
    for (int build = 0; build < 4; ++build) {
        SCOPED_TRACE("build " + std::to_string(build));
        fs::remove(folder.PathOf("windows.exe"));
        const hzl_test::ProcessResult windows = Build(kWindowsHzl, "windows.exe", true);
        ASSERT_EQ(windows.exitCode, 0) << windows.out << windows.err;
        EXPECT_EQ(windows.err, "");
        for (const fs::directory_entry& entry : fs::directory_iterator(session.TempFolder()))
            EXPECT_FALSE(entry.path().filename().string().starts_with("hzl-build-")) << entry.path();
    }
}

// A folder name the ANSI code page cannot spell: hzl.exe reaches it through the
// wide API and prints it as UTF-8, byte for byte as given.
TEST_F(BuildUnderWine, BuildsFromAFolderOfAnyName) {
    const std::string named = "\xC3\x9C" "berpr\xC3\xBC" "fung \xE6\x97\xA5\xE6\x9C\xAC";  // Überprüfung 日本
    fs::create_directory(folder.PathOf(named));
    for (const char* input : {"payload", "stub.exe", "sample.manifest"})
        fs::rename(folder.PathOf(input), folder.PathOf(named + "/" + input));
    const std::string windowsFolder = wine_test::WineSession::WindowsPath(folder.PathOf(named));
    const hzl_test::ProcessResult built =
        Wine({kWindowsHzl, "build", windowsFolder + "\\sample.manifest", "--payload-dir", windowsFolder + "\\payload",
              "--stub", windowsFolder + "\\stub.exe", "-j", "2", "-o", windowsFolder + "\\out.exe"});
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    EXPECT_NE(built.out.find("written: " + windowsFolder + "\\out.exe"), std::string::npos) << built.out;
    EXPECT_TRUE(fs::is_regular_file(folder.PathOf(named + "/out.exe")));
}

TEST_F(BuildUnderWine, WindowsFindsEveryRow) {
    const hzl_test::ProcessResult built = Build(HZL_EXECUTABLE, "Vendra.exe", false);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const pe::PeImage image = pe::ReadPeImage(folder.PathOf("Vendra.exe"));
    std::vector<std::string> command = {kFindResources, "Vendra.exe"};
    std::vector<const pe::PeResource*> rows;
    for (const pe::PeResource& resource : image.resources)
        if (resource.type == "FILE") {
            // Names and rows grow in step, so an exit code of 3 from find_resources means rows[2]
            // was not found.
            command.push_back(resource.name);
            // Points into image.resources, so image must outlive rows and stay unchanged.
            rows.push_back(&resource);
        }
    // Without this count, a build that lost some rows would still pass the loop below.
    ASSERT_EQ(rows.size(), 16u);
    const hzl_test::ProcessResult found = Wine(command);
    ASSERT_EQ(found.exitCode, 0) << found.err;
    for (const pe::PeResource* row : rows) {
        SCOPED_TRACE(row->name);
        EXPECT_EQ(hzl_test::FileBytes(folder.PathOf(row->name + ".bin")),
                  pe::ReadBytes(image, row->fileOffset, row->size));
    }
    // Compares with the payload file itself, so this row's check does not rest on src/pe. It holds
    // because the row is stored unpacked.
    EXPECT_EQ(hzl_test::FileBytes(folder.PathOf("TEST7.bin")), hzl_test::FileBytes(folder.PathOf("payload/Terms.txt")));
}

// The signing command waits on ping.exe, which runs for about two minutes; the
// build ends at the 3 s deadline, names what it waited for, and ping.exe is gone.
TEST_F(BuildUnderWine, SigningCommandPastItsTimeIsEnded) {
    const std::set<std::string> temporaryBefore = hzl_test::FolderListing(session.TempFolder());
    const auto started = std::chrono::steady_clock::now();
    hzl_test::BackgroundProcess build({"wine", kWindowsHzl, "build", "sample.manifest", "--payload-dir", "payload",
                                       "--stub", "stub.exe", "-o", "timed.exe", "--sign-command",
                                       "ping -n 117 127.0.0.1 >nul & rem {}", "--sign-timeout", "3"},
                                      folder.PathOf(""), {{"WINEPREFIX", session.Prefix()}, {"WINEDEBUG", "-all"}});
    ASSERT_TRUE(build.WaitFor(60)) << "hzl.exe build still running after 60 s";
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), 40.0);
    const hzl_test::ProcessResult& result = build.Result();
    EXPECT_EQ(result.exitCode, 1) << result.out << result.err;
    EXPECT_NE(result.err.find(": the signing command: no end within 3 s (--sign-timeout); it was stopped"),
              std::string::npos)
        << result.err;
    EXPECT_EQ(hzl_test::ProcessesNaming("-n 117 127.0.0.1"), std::vector<std::string>{});
    EXPECT_FALSE(fs::exists(folder.PathOf("timed.exe")));
    EXPECT_EQ(hzl_test::FolderListing(session.TempFolder()), temporaryBefore);
}

}  // namespace
}  // namespace hzl_build_test
