// hzl_expand_file, the C interface a product's setup calls: a container expands
// to the bytes it was made from; each failure a caller can meet comes back as the
// expansion's own message, with the output deleted, and a short message buffer
// gets the message cut, never overrun.

#include <gtest/gtest.h>

#include <cstring>

#include "case_name.h"
#include "expand_cases.h"
#include "hzl_expand.h"
#include "scratch_folder.h"

namespace expand_api_test {
namespace {

// Runs hzl_expand_file on real files, each test in its own ScratchFolder. The success test and the
// ExpandFailure cases first put these old bytes at out.bin or data.bin, so that an output
// replaced, deleted or left alone can be told apart. The failure cases come from the
// expandFailures table, one run per row, while the last two tests call the function directly with
// a short buffer, no buffer or no container path.
const Bytes PreviousOutput = {'o', 'l', 'd'};

TEST(ExpandFile, AContainerExpandsToTheBytesItWasMadeFrom) {
    const test_support::ScratchFolder folder;
    const Bytes content = compress_test::SampleContent(200'000);
    folder.WriteFile("data.hz_", compress_test::PackedContainer(content));
    folder.WriteFile("data.bin", PreviousOutput);

    // Starts non-empty, so the empty string expected below shows that a successful call writes the
    // terminator itself.
    char message[64] = "untouched";
    ASSERT_EQ(hzl_expand_file(folder.PathOf("data.hz_").c_str(), folder.PathOf("data.bin").c_str(), message,
                              sizeof message),
              HZL_EXPAND_OK);
    EXPECT_STREQ(message, "");
    EXPECT_EQ(folder.ReadFile("data.bin"), content);
}

class ExpandFailure : public ::testing::TestWithParam<ExpandCase> {};

TEST_P(ExpandFailure, ReportsTheExpansionsMessageAndLeavesNoOutput) {
    const ExpandCase& failure = GetParam();
    const test_support::ScratchFolder folder;
    if (failure.input) folder.WriteFile("in.hz_", *failure.input);
    folder.WriteFile("out.bin", PreviousOutput);
    const std::string in = folder.PathOf("in.hz_");
    const std::string out = folder.PathOf(failure.outputName);

    char message[512];
    EXPECT_EQ(hzl_expand_file(in.c_str(), out.c_str(), message, sizeof message), HZL_EXPAND_FAILED);
    EXPECT_EQ(std::string(message), WithPaths(failure.message, in, out));
    // Reads the case's own output name, not always out.bin: for OutputFolderMissing it is
    // no-such-folder/out.bin, which must not exist, while the old out.bin plays no part.
    const auto output = folder.ReadFile(failure.outputName);
    if (failure.outputKept) EXPECT_EQ(output, PreviousOutput);
    else EXPECT_FALSE(output.has_value()) << "a partial output was left behind";
}

INSTANTIATE_TEST_SUITE_P(EveryFailureACallerCanMeet, ExpandFailure, ::testing::ValuesIn(expandFailures),
                         test_support::CaseName());

TEST(ExpandFile, AShortMessageBufferGetsTheMessageCutAndTerminated) {
    const test_support::ScratchFolder folder;
    // One byte more than the size of 8 passed below. Seven characters, "Lzrw1 :", and the
    // terminator fill those 8, so message[8] must keep its 'x'.
    char message[9];
    std::memset(message, 'x', sizeof message);
    EXPECT_EQ(hzl_expand_file(folder.PathOf("missing").c_str(), folder.PathOf("out").c_str(), message, 8),
              HZL_EXPAND_FAILED);
    EXPECT_STREQ(message, "Lzrw1 :");
    EXPECT_EQ(message[8], 'x') << "a byte past the size given was written";
}

TEST(ExpandFile, NoMessageBufferAndNoPathsAreRefusedWithoutACrash) {
    const test_support::ScratchFolder folder;
    // With nowhere to put a message, the return value alone reports the failure.
    EXPECT_EQ(hzl_expand_file(folder.PathOf("missing").c_str(), folder.PathOf("out").c_str(), nullptr, 0),
              HZL_EXPAND_FAILED);
    char message[128];
    EXPECT_EQ(hzl_expand_file(nullptr, folder.PathOf("out").c_str(), message, sizeof message), HZL_EXPAND_FAILED);
    EXPECT_STREQ(message, "hzl_expand_file: no container or output path given");
    EXPECT_FALSE(folder.ReadFile("out").has_value());
}

}  // namespace
}  // namespace expand_api_test
