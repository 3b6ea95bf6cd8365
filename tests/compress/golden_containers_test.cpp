// The golden containers of tests/golden expanded over real files: the container
// code and the transfer adapters deliver the stream to the decoder and its output
// to the file unchanged, across block boundaries of input and output alike.

#include <gtest/gtest.h>

#include <string>

#include "compress/expand.h"
#include "expansion_fixture.h"
#include "golden_fixtures.h"

namespace compress_test {
namespace {

using test_support::Routine;

class GoldenContainer : public ExpansionTest, public ::testing::WithParamInterface<std::string> {};

TEST_P(GoldenContainer, ExpandsToItsOutput) {
    WriteInput(golden::Container(GetParam()));
    test_support::RoutineFaults faults;
    EXPECT_EQ(compress::ExpandCompressedFile(), 1);
    const std::optional<Bytes> output = Output();
    ASSERT_TRUE(output.has_value()) << "no output file";
    EXPECT_TRUE(*output == golden::ExpectedOutput(GetParam()))
        << "the output of " << output->size() << " bytes differs from " << GetParam() << ".out";
    EXPECT_TRUE(faults.CallsOf(Routine::Remove).empty());
    ExpectEverythingReleased(faults);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenContainer, ::testing::ValuesIn(golden::Names),
                         [](const auto& test) { return test.param; });

}  // namespace
}  // namespace compress_test
