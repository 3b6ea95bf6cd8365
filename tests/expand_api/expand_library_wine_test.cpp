// hzl_expand as a product's setup meets it: a C program built with mingw-w64,
// once against the DLL's import library (run beside the DLL) and once with the
// static library, run under Wine, expands a container (also in a folder whose
// name the ANSI code page cannot spell) and gets each failure of the expansion as
// the expansion's own message. Skipped, saying why, when Wine or the Windows
// build is missing.

#include <gtest/gtest.h>

#include <filesystem>
#include <iterator>

#include "expand_cases.h"
#include "run_process.h"
#include "scratch_folder.h"
#include "wine_session.h"

namespace expand_api_test {
namespace {

const char* const kPrograms[] = {PREINSTALL_WIN32_BIN_DIR "/expand_with_dll.exe",
                                 PREINSTALL_WIN32_BIN_DIR "/expand_with_static.exe"};

class ExpandLibraryUnderWine : public ::testing::TestWithParam<const char*> {
protected:
    static void SetUpTestSuite() {
        skipReason = wine_test::WineSession::MissingBuildOrTool({std::begin(kPrograms), std::end(kPrograms)});
        if (skipReason.empty()) startFailure = session.Start(WINE_WORK_DIR);
    }
    static void TearDownTestSuite() { session.Stop(); }

    void SetUp() override {
        if (!skipReason.empty()) GTEST_SKIP() << skipReason;
        ASSERT_EQ(startFailure, "") << "the Wine session did not start";
    }

    // Runs the program in the scratch folder on relative paths, as they stand
    // in its messages.
    hzl_test::ProcessResult Expand(const std::string& in, const std::string& out) const {
        hzl_test::ProcessResult result =
            hzl_test::RunProcess({"wine", GetParam(), in, out}, folder.PathOf(""),
                                 {{"WINEPREFIX", session.Prefix()}, {"WINEDEBUG", "-all"}});
        result.out = wine_test::WithoutCarriageReturns(result.out);
        return result;
    }

    static inline wine_test::WineSession session;
    static inline std::string skipReason;
    static inline std::string startFailure;
    const test_support::ScratchFolder folder;
};

TEST_P(ExpandLibraryUnderWine, AContainerExpandsAlsoInAFolderTheAnsiCodePageCannotSpell) {
    const Bytes content = compress_test::SampleContent(100'000);
    const std::string subfolder = "\xC3\x9C" "berpr\xC3\xBC" "fung \xE6\x97\xA5\xE6\x9C\xAC";  // Überprüfung 日本
    std::filesystem::create_directory(std::filesystem::u8path(folder.PathOf(subfolder)));
    folder.WriteFile(subfolder + "/data.hz_", compress_test::PackedContainer(content));

    const hzl_test::ProcessResult result = Expand(subfolder + "\\data.hz_", subfolder + "\\data.bin");
    EXPECT_EQ(result.exitCode, 0) << result.out << result.err;
    EXPECT_EQ(result.out, "expanded\n");
    EXPECT_EQ(folder.ReadFile(subfolder + "/data.bin"), content);
}

TEST_P(ExpandLibraryUnderWine, EachFailureComesBackAsTheExpansionsMessage) {
    for (const ExpandCase& failure : expandFailures) {
        SCOPED_TRACE(failure.name);
        if (failure.input) folder.WriteFile("in.hz_", *failure.input);
        else std::filesystem::remove(folder.PathOf("in.hz_"));
        folder.WriteFile("out.bin", {'o', 'l', 'd'});

        const hzl_test::ProcessResult result = Expand("in.hz_", failure.outputName);
        EXPECT_EQ(result.exitCode, 1) << result.err;
        EXPECT_EQ(result.out, "failed: " + WithPaths(failure.message, "in.hz_", failure.outputName) + "\n");
        EXPECT_EQ(folder.ReadFile(failure.outputName).has_value(), failure.outputKept);
    }
}

std::string ProgramName(const ::testing::TestParamInfo<const char*>& info) {
    return info.index == 0 ? "Dll" : "StaticLibrary";
}

INSTANTIATE_TEST_SUITE_P(DllAndStaticLibrary, ExpandLibraryUnderWine, ::testing::ValuesIn(kPrograms), ProgramName);

}  // namespace
}  // namespace expand_api_test
