// The decoder's working storage as the memory routines see it: every decoding
// obtains the window and the three model arrays at their exact sizes and gives
// each of them back, also when the size asks for nothing to be decoded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lzh/unpack.h"
#include "routine_faults.h"
#include "support/memory_stream.h"

namespace {

using test_support::Routine;
using test_support::RoutineFaults;

constexpr std::size_t Entry = sizeof(std::uint16_t);  // every model entry is 16 bits

// The window, then Children (627 entries), Weights (628: one per node and the
// sentinel) and Parents (941: one per node and one per symbol), smallest first.
const std::vector<std::size_t> TableSizes = {627 * Entry, 628 * Entry, 941 * Entry, 4096};

class WorkingStorage : public ::testing::TestWithParam<std::int32_t> {};

TEST_P(WorkingStorage, IsObtainedAtItsExactSizesAndGivenBack) {
    const memory_stream::Bytes stream = {0xE6, 0x80};  // the literal 'A' in the fresh model
    memory_stream::SetInput(stream);
    RoutineFaults faults;
    lzh::LZHUnpack(GetParam(), memory_stream::Source, memory_stream::Sink);

    std::vector<std::size_t> sizes;
    for (const auto& call : faults.CallsOf(Routine::GetMem)) sizes.push_back(call.size);
    std::sort(sizes.begin(), sizes.end());
    EXPECT_EQ(sizes, TableSizes);
    EXPECT_EQ(faults.CallsOf(Routine::FreeMem).size(), TableSizes.size());
    EXPECT_TRUE(faults.HeldBlocks().empty());
    EXPECT_EQ(faults.StrayFrees(), 0);
    EXPECT_EQ(memory_stream::Output().size(), GetParam() > 0 ? 1u : 0u);
    if (GetParam() <= 0) {
        EXPECT_EQ(memory_stream::SourceCalls(), 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(UnpackedSizes, WorkingStorage, ::testing::Values(1, 0, -1, INT32_MIN),
                         [](const auto& test) {
                             return test.param > 0 ? "Positive" : test.param == 0 ? "Zero"
                                    : test.param == -1 ? "MinusOne" : "Smallest";
                         });

}  // namespace
