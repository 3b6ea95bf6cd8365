// Streams made without the encoder: the golden containers of tests/golden, written
// by a separate implementation of the format, and a few streams of one match
// worked out by hand. A decoder that shares a wrong table or a wrong window with
// the encoder still round-trips, but fails these.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>

#include "case_name.h"
#include "compress/container_format.h"
#include "golden_fixtures.h"
#include "lzh/unpack.h"
#include "support/memory_stream.h"

namespace {

using memory_stream::Bytes;

constexpr std::size_t HeaderSize = compress::StreamOffset;

std::int32_t StatedSize(const Bytes& container) {
    std::uint8_t field[4];
    std::copy_n(container.begin() + compress::UnpackedSizeOffset, 4, field);
    return static_cast<std::int32_t>(compress::HeaderFieldValue(field));
}

// Decodes `stream` and checks the output and the callback contract: one byte per
// call both ways, every byte of the stream asked for once and exactly one request
// beyond it, since each of these streams ends in the byte that holds its last bit.
void ExpectDecodes(const Bytes& stream, std::int32_t unpackedSize, const Bytes& expected) {
    memory_stream::SetInput(stream);
    lzh::LZHUnpack(unpackedSize, memory_stream::Source, memory_stream::Sink);
    ASSERT_EQ(memory_stream::Output().size(), expected.size());
    for (std::size_t k = 0; k < expected.size(); ++k) {
        ASSERT_EQ(memory_stream::Output()[k], expected[k]) << "first wrong byte at offset " << k;
    }
    EXPECT_EQ(memory_stream::SinkCalls(), expected.size());
    EXPECT_EQ(memory_stream::LargestSinkCount(), 1u);
    EXPECT_EQ(memory_stream::SinkFlushes(), 0u);
    EXPECT_EQ(memory_stream::LargestRequest(), 1u);
    EXPECT_EQ(memory_stream::SourceCalls(), stream.size() + 1);
    EXPECT_EQ(memory_stream::UndeliveredRequests(), 1u);
}

class GoldenStream : public ::testing::TestWithParam<std::string> {};

TEST_P(GoldenStream, DecodesToItsOutputByteForByte) {
    const Bytes container = golden::Container(GetParam());
    const Bytes expected = golden::ExpectedOutput(GetParam());
    ASSERT_GT(container.size(), HeaderSize);
    ASSERT_EQ(StatedSize(container), static_cast<std::int32_t>(expected.size()));
    const Bytes stream(container.begin() + HeaderSize, container.end());
    ExpectDecodes(stream, StatedSize(container), expected);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, GoldenStream, ::testing::ValuesIn(golden::Names),
                         [](const auto& test) { return test.param; });

// One match from the fresh model and window, which holds spaces at 0..4035 and a
// fixed 0 at 4036..4095; the first byte is written to 4036. Each stream is the
// code of symbol 256 (a match of 3) in the fresh tree, 10001100, then the prefix
// code of v = p >> 6, then the 6 low bits of p, then zero padding. (p = 0, which
// reads position 4035, is among the decoder's hand-made streams.)
struct HandMadeMatch {
    std::string name;
    Bytes stream;
    Bytes output;
};

void PrintTo(const HandMadeMatch& match, std::ostream* out) { *out << match.name; }

const Bytes Spaces = {0x20, 0x20, 0x20};

const HandMadeMatch handMadeMatches[] = {
    // 10001100 | 11111111 (v = 63) | 000011 (low 3) | 00: p = 4035 reads positions 0..2.
    {"ReachesWindowPositionZero", {0x8C, 0xFF, 0x0C}, Spaces},
    // 10001100 | 11111111 | 000100 (low 4) | 00: p = 4036 reads position 4095, which
    // holds 0 before it is written, then positions 0 and 1 across the window's end.
    {"ReachesTheLastUnsetPositionAndWraps", {0x8C, 0xFF, 0x10}, {0x00, 0x20, 0x20}},
    // 10001100 | 11111111 | 111111 (low 63) | 00: p = 4095, distance 4096, reads
    // position 4036 just before writing it, and so on: three unset bytes.
    {"DistanceOfTheWholeWindowReadsUnsetBytes", {0x8C, 0xFF, 0xFC}, {0x00, 0x00, 0x00}},
    // 10001100 | 11110000 (v = 48) | 111010 (low 58) | 00: p = 3130 reads 905..907.
    {"FirstEightBitPrefixReadsTheMiddleOfTheSpaces", {0x8C, 0xF0, 0xE8}, Spaces},
};

class HandMadeStream : public ::testing::TestWithParam<HandMadeMatch> {};

TEST_P(HandMadeStream, DecodesToItsOutput) {
    ExpectDecodes(GetParam().stream, static_cast<std::int32_t>(GetParam().output.size()), GetParam().output);
}

INSTANTIATE_TEST_SUITE_P(FreshWindow, HandMadeStream, ::testing::ValuesIn(handMadeMatches),
                         test_support::CaseName());

}  // namespace
