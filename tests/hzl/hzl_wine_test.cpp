// hzl.exe, the Windows build, run under Wine: containers it writes expand with the
// Linux build and the other way round, the zip builds its example as the Linux
// build does, it lists and extracts the built pre-installer as the Linux build
// does, and its failures (a file that is not a container, an output that is the
// input under another spelling, a device name in a payload table) are reported
// as on Linux, and the Windows-1252 names of a payload table come out as UTF-8,
// as on Linux. Skipped, saying why, when Wine or the Windows build is missing.

#include <algorithm>
#include <filesystem>

#include <gtest/gtest.h>

#include "pe_builder.h"
#include "run_process.h"
#include "scratch_folder.h"
#include "test_files.h"
#include "wine_session.h"

namespace hzl_test {
namespace {

using test_support::Bytes;

using wine_test::WithoutCarriageReturns;

class HzlUnderWine : public ::testing::Test {
protected:
    // One Wine prefix for all cases (CTest runs this program as one test), filled
    // before the first case, so that Wine's notes about creating it do not mix
    // with what a case's process prints. Its console programs need no display.
    static void SetUpTestSuite() {
        skipReason = wine_test::WineSession::MissingBuildOrTool({HZL_WIN32_EXECUTABLE});
        if (skipReason.empty()) startFailure = session.Start(WINE_WORK_DIR);
    }

    static void TearDownTestSuite() { session.Stop(); }

    void SetUp() override {
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
        ASSERT_EQ(startFailure, "") << "the Wine session did not start";
    }

    static Environment WineEnvironment() { return {{"WINEPREFIX", session.Prefix()}, {"WINEDEBUG", "-all"}}; }

    ProcessResult WindowsHzl(const std::vector<std::string>& arguments) const {
        std::vector<std::string> command = {"wine", HZL_WIN32_EXECUTABLE};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ProcessResult result = RunProcess(command, folder.PathOf(""), WineEnvironment());
        result.out = WithoutCarriageReturns(result.out);
        result.err = WithoutCarriageReturns(result.err);
        return result;
    }

    ProcessResult LinuxHzl(std::vector<std::string> arguments) const {
        arguments.insert(arguments.begin(), HZL_EXECUTABLE);
        return RunProcess(arguments, folder.PathOf(""));
    }

    static inline std::string skipReason;
    static inline std::string startFailure;
    static inline wine_test::WineSession session;
    test_support::ScratchFolder folder;
};

TEST_F(HzlUnderWine, ContainersCrossBetweenTheTwoBuilds) {
    const Bytes content = MixedBytes(200000, 11);
    folder.WriteFile("data.bin", content);

    const ProcessResult windowsPacked = WindowsHzl({"pack", "-o", "windows.hz_", "data.bin"});
    ASSERT_EQ(windowsPacked.exitCode, 0) << windowsPacked.err;
    const ProcessResult linuxPacked = LinuxHzl({"pack", "-o", "linux.hz_", "data.bin"});
    ASSERT_EQ(linuxPacked.exitCode, 0) << linuxPacked.err;
    EXPECT_EQ(folder.ReadFile("windows.hz_"), folder.ReadFile("linux.hz_"));

    EXPECT_EQ(LinuxHzl({"unpack", "-o", "from-windows.bin", "windows.hz_"}).exitCode, 0);
    const ProcessResult windowsUnpacked = WindowsHzl({"unpack", "-o", "from-linux.bin", "linux.hz_"});
    EXPECT_EQ(windowsUnpacked.exitCode, 0) << windowsUnpacked.err;
    EXPECT_EQ(folder.ReadFile("from-windows.bin"), content);
    EXPECT_EQ(folder.ReadFile("from-linux.bin"), content);

    const ProcessResult tested = WindowsHzl({"test", "windows.hz_"});
    EXPECT_EQ(tested.exitCode, 0);
    EXPECT_EQ(tested.out, "windows.hz_: ok\n");
}

// The zip as a vendor on Windows meets it: unpacked anywhere, hzl.exe answers
// a command's -h with that command's page, and builds the example beside it
// (examples\example.manifest, the stub beside hzl.exe) to the very bytes the
// Linux hzl builds from the same files.
TEST_F(HzlUnderWine, ZipBuildsItsExample) {
    const std::filesystem::path packages = PREINSTALL_WIN32_BUILD_DIR "/packages";
    std::string zip;
    if (std::filesystem::exists(packages))
        for (const auto& entry : std::filesystem::directory_iterator(packages))
            if (entry.path().filename().string().ends_with("-win32.zip")) zip = entry.path().string();
    if (zip.empty()) GTEST_SKIP() << "no zip in " << packages;
    ASSERT_EQ(RunProcess({"cmake", "-E", "tar", "xf", zip}, folder.PathOf("")).exitCode, 0);
    std::string unpacked;
    for (const auto& entry : std::filesystem::directory_iterator(folder.PathOf("")))
        if (entry.is_directory()) unpacked = entry.path().string();
    ASSERT_TRUE(std::filesystem::exists(unpacked + "/examples/example.manifest")) << unpacked;
    const auto zippedHzl = [&](const std::vector<std::string>& arguments) {
        std::vector<std::string> command = {"wine", unpacked + "/hzl.exe"};
        command.insert(command.end(), arguments.begin(), arguments.end());
        ProcessResult result = RunProcess(command, unpacked, WineEnvironment());
        result.out = WithoutCarriageReturns(result.out);
        return result;
    };

    const ProcessResult help = zippedHzl({"build", "-h"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_EQ(help.out.rfind("Usage: hzl build MANIFEST -o OUT.exe", 0), 0u) << help.out;

    std::filesystem::create_directories(session.TempFolder());  // where hzl.exe makes its work folder
    const ProcessResult built = zippedHzl({"build", "examples\\example.manifest", "-o", "Example.exe"});
    ASSERT_EQ(built.exitCode, 0) << built.out << built.err;
    EXPECT_NE(built.out.find("written: Example.exe"), std::string::npos) << built.out;
    // The same file name, which the program's version names, in a folder of its own.
    std::filesystem::create_directories(unpacked + "/linux");
    const ProcessResult linux =
        RunProcess({HZL_EXECUTABLE, "build", "examples/example.manifest", "-o", "linux/Example.exe", "--stub",
                    "preinstall-stub.exe"},
                   unpacked);
    ASSERT_EQ(linux.exitCode, 0) << linux.err;
    EXPECT_EQ(FileBytes(unpacked + "/Example.exe"), FileBytes(unpacked + "/linux/Example.exe"));
}

TEST_F(HzlUnderWine, ListsAndExtractsThePreInstallerAsOnLinux) {
    const std::string program = PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";
    if (!std::filesystem::exists(program)) GTEST_SKIP() << "no Windows build at " << program;
    std::filesystem::copy_file(program, folder.PathOf("preinstall.exe"));

    const ProcessResult windowsList = WindowsHzl({"list", "preinstall.exe"});
    ASSERT_EQ(windowsList.exitCode, 0) << windowsList.err;
    EXPECT_EQ(windowsList.out, LinuxHzl({"list", "preinstall.exe"}).out);

    const ProcessResult windowsExtract = WindowsHzl({"extract", "-o", "windows", "preinstall.exe"});
    ASSERT_EQ(windowsExtract.exitCode, 0) << windowsExtract.err;
    EXPECT_EQ(windowsExtract.out, "preinstall.exe: 16 files and Setup.exe written to windows\n");
    ASSERT_EQ(LinuxHzl({"extract", "-o", "linux", "preinstall.exe"}).exitCode, 0);
    const std::set<std::string> names = FolderListing(folder.PathOf("linux"));
    EXPECT_EQ(names.size(), 17u);
    EXPECT_EQ(FolderListing(folder.PathOf("windows")), names);
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(folder.ReadFile("windows/" + name), folder.ReadFile("linux/" + name));
    }
    EXPECT_EQ(folder.ReadFile("windows/Setup.exe"), FileBytes(PREINSTALL_WIN32_BIN_DIR "/Setup.exe"));
}

TEST_F(HzlUnderWine, FailuresAreNamedAndLeaveNothingBehind) {
    folder.WriteFile("plain.txt", {'t', 'e', 'x', 't'});
    const std::set<std::string> before = FolderListing(folder.PathOf(""));

    const ProcessResult notContainer = WindowsHzl({"unpack", "-o", "out.txt", "plain.txt"});
    EXPECT_EQ(notContainer.exitCode, 1);
    EXPECT_EQ(notContainer.err, "hzl: plain.txt: Lzrw1 : plain.txt : NOT A COMPRESSED FILE !\n");
    EXPECT_EQ(FolderListing(folder.PathOf("")), before);

    // The file identity, not the text, tells that ".\plain.txt" is the input.
    const ProcessResult sameFile = WindowsHzl({"pack", "-f", "-o", ".\\PLAIN.TXT", "plain.txt"});
    EXPECT_EQ(sameFile.exitCode, 1);
    EXPECT_EQ(sameFile.err, "hzl: plain.txt: output .\\PLAIN.TXT is the input file itself\n");
    EXPECT_EQ(folder.ReadFile("plain.txt"), (Bytes{'t', 'e', 'x', 't'}));

    const ProcessResult usage = WindowsHzl({"pack", "-l", "12", "plain.txt"});
    EXPECT_EQ(usage.exitCode, 2);
    EXPECT_EQ(FolderListing(folder.PathOf("")), before);
}

// A payload table's names are Windows-1252; hzl.exe prints them as UTF-8, as the
// Linux build does, and creates the files under those names through the wide API.
TEST_F(HzlUnderWine, Windows1252NamesArePrintedAndWrittenAsUtf8) {
    const std::string rows = "Test1\tM\xFCller \x80.txt\tplain\nTest2\tSetup.ex_\tplain\n";
    folder.WriteFile("names.exe", BuildPe({{"FILE", "TEST1", 1031, {'x'}},
                                           {"FILE", "TEST2", 1031, {'y'}},
                                           PayloadTableResource(rows)})
                                      .bytes);
    const ProcessResult windowsList = WindowsHzl({"list", "names.exe"});
    ASSERT_EQ(windowsList.exitCode, 0) << windowsList.err;
    EXPECT_NE(windowsList.out.find("M\xC3\xBCller \xE2\x82\xAC.txt"), std::string::npos) << windowsList.out;
    EXPECT_EQ(windowsList.out, LinuxHzl({"list", "names.exe"}).out);

    // Setup.ex_ is no container, so the files stay written and hzl.exe says why.
    const ProcessResult extracted = WindowsHzl({"extract", "-o", "out", "names.exe"});
    EXPECT_EQ(extracted.exitCode, 1);
    EXPECT_NE(extracted.err.find("Setup.ex_"), std::string::npos) << extracted.err;
    EXPECT_EQ(folder.ReadFile("out/M\xC3\xBCller \xE2\x82\xAC.txt"), (Bytes{'x'}));
}

// The names Windows keeps for devices, which Windows itself would open as the
// device: the Windows build refuses them too, before anything is written.
TEST_F(HzlUnderWine, DeviceNamesInAPayloadTableAreRefused) {
    for (const char* name : {"CONIN$.ab", "CONOUT$.a", "CLOCK$.ab", "COM\xB9.abcd", "LPT0"}) {
        SCOPED_TRACE(name);
        const std::string rows = std::string("Test1\t") + name + "\tplain\nTest2\tSetup.ex_\tpacked\n";
        folder.WriteFile("devices.exe", BuildPe({{"FILE", "TEST1", 1031, {'x'}},
                                                 {"FILE", "TEST2", 1031, {'y'}},
                                                 PayloadTableResource(rows)})
                                            .bytes);
        const ProcessResult refused = WindowsHzl({"extract", "-o", "out", "devices.exe"});
        EXPECT_EQ(refused.exitCode, 1);
        EXPECT_NE(refused.err.find("is the name of a Windows device"), std::string::npos) << refused.err;
        EXPECT_EQ(FolderListing(folder.PathOf("")), (std::set<std::string>{"devices.exe"}));
    }
}

}  // namespace
}  // namespace hzl_test
