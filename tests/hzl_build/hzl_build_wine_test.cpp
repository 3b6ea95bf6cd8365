// hzl build under Wine: hzl.exe builds the sample from the stub to the same bytes
// as the Linux hzl, and Windows' own resource lookup (FindResourceEx under Wine)
// finds every row of the built program with the bytes src/pe reads there.
// Skipped, saying why, when Wine or the Windows build is missing.

#include <algorithm>
#include <filesystem>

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
        for (const std::string& file : {kWindowsHzl, kFindResources, kStub, std::string(SAMPLE_PAYLOAD_DIR)})
            if (!fs::exists(file)) skipReason = "no Windows build (" + file + ")";
        if (skipReason.empty()) skipReason = wine_test::WineSession::MissingTool();
        if (skipReason.empty()) startFailure = session.Start(WINE_WORK_DIR);
    }
    static void TearDownTestSuite() { session.Stop(); }

    // The inputs copied into the scratch folder, so that both builds name them by
    // the same relative paths.
    void SetUp() override {
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
        ASSERT_EQ(startFailure, "") << "the Wine session did not start";
        fs::create_directories(session.TempFolder());  // where hzl.exe makes its work folder
        fs::create_directories(folder.PathOf("payload"));
        for (const fs::directory_entry& entry : fs::directory_iterator(SAMPLE_PAYLOAD_DIR))
            fs::copy_file(entry.path(), folder.PathOf("payload/" + entry.path().filename().string()));
        fs::copy_file(kStub, folder.PathOf("stub.exe"));
        fs::copy_file(SAMPLE_MANIFEST, folder.PathOf("sample.manifest"));
    }

    hzl_test::ProcessResult Wine(std::vector<std::string> command) const {
        command.insert(command.begin(), "wine");
        return hzl_test::RunProcess(command, folder.PathOf(""),
                                    {{"WINEPREFIX", session.Prefix()}, {"WINEDEBUG", "-all"}});
    }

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

TEST_F(BuildUnderWine, WindowsFindsEveryRow) {
    const hzl_test::ProcessResult built = Build(HZL_EXECUTABLE, "Vendra.exe", false);
    ASSERT_EQ(built.exitCode, 0) << built.err;
    const pe::PeImage image = pe::ReadPeImage(folder.PathOf("Vendra.exe"));
    std::vector<std::string> command = {kFindResources, "Vendra.exe"};
    std::vector<const pe::PeResource*> rows;
    for (const pe::PeResource& resource : image.resources)
        if (resource.type == "FILE") {
            command.push_back(resource.name);
            rows.push_back(&resource);
        }
    ASSERT_EQ(rows.size(), 16u);
    const hzl_test::ProcessResult found = Wine(command);
    ASSERT_EQ(found.exitCode, 0) << found.err;
    for (const pe::PeResource* row : rows) {
        SCOPED_TRACE(row->name);
        EXPECT_EQ(hzl_test::FileBytes(folder.PathOf(row->name + ".bin")),
                  pe::ReadBytes(image, row->fileOffset, row->size));
    }
    EXPECT_EQ(hzl_test::FileBytes(folder.PathOf("TEST7.bin")), hzl_test::FileBytes(folder.PathOf("payload/Terms.txt")));
}

}  // namespace
}  // namespace hzl_build_test
