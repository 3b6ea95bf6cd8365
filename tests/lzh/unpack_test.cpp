// The stream decoder: hand-made streams with known results and verdicts, the
// callback contract (one byte per call, one look-ahead byte at most), and the
// working storage obtained and given back on every path.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <string>
#include <vector>

#include "lzh/format.h"
#include "lzh/pack.h"
#include "lzh/unpack.h"
#include "routine_faults.h"
#include "support/memory_stream.h"

namespace {

using memory_stream::Bytes;
using test_support::Routine;
using test_support::RoutineFaults;

Bytes Hex(const std::string& text) {
    Bytes bytes;
    for (std::size_t i = 0; i + 2 <= text.size(); i += 3) bytes.push_back(
        static_cast<std::uint8_t>(std::strtoul(text.substr(i, 2).c_str(), nullptr, 16)));
    return bytes;
}

Bytes Repeat(std::size_t count, char c) { return Bytes(count, static_cast<std::uint8_t>(c)); }
Bytes Text(const std::string& s) { return {s.begin(), s.end()}; }

const std::string LongerThanStated = "LZH : Compressed data longer than its stated size";
const std::string UnexpectedEnd = "LZH : Unexpected end of compressed data";

struct StreamCase {
    const char* what;
    std::string stream;  // hex bytes
    std::int32_t unpackedSize;
    Bytes output;        // everything the sink received
    std::string error;   // empty: the stream is valid
    std::size_t sourceCalls;
};

class DecodesStream : public ::testing::TestWithParam<StreamCase> {};

TEST_P(DecodesStream, OutputVerdictAndSourceCalls) {
    const StreamCase& c = GetParam();
    const Bytes stream = c.stream.empty() ? Bytes{} : Hex(c.stream);
    memory_stream::SetInput(stream);
    std::string error;
    try {
        lzh::LZHUnpack(c.unpackedSize, memory_stream::Source, memory_stream::Sink);
    } catch (const lzh::ElzhException& e) {
        error = e.Message();
    }
    EXPECT_EQ(error, c.error);
    EXPECT_EQ(memory_stream::Output(), c.output);
    EXPECT_EQ(memory_stream::SourceCalls(), c.sourceCalls);
    EXPECT_LE(memory_stream::LargestRequest(), 1u);
    EXPECT_LE(memory_stream::LargestSinkCount(), 1u);
    EXPECT_EQ(memory_stream::SinkFlushes(), 0u);
}

INSTANTIATE_TEST_SUITE_P(
    HandMadeStreams, DecodesStream,
    ::testing::Values(
        // 111001101 is symbol 65 in the fresh model; 7 padding bits; one look-ahead byte.
        StreamCase{"literal", "E6 80", 1, Text("A"), "", 3},
        StreamCase{"trailing bytes are never asked for", "E6 80 FF FF 00", 1, Text("A"), "", 3},
        // Symbol 256 (10001100): a match of 3; distance code 000 000000 is distance 1,
        // which reaches into the initial spaces.
        StreamCase{"match into the initial window", "8C 00 00", 3, Text("   "), "", 4},
        StreamCase{"final match is not cut, but reported", "8C 00 00", 1, Text("   "),
                   LongerThanStated, 4},
        // The first code of an empty stream uses undelivered bits at once; what they
        // would decode to (all-zero bits: literal 0x74) never reaches the sink.
        StreamCase{"empty stream", "", 4, {}, UnexpectedEnd, 2},
        StreamCase{"empty stream claiming the largest size", "", 0x7FFFFFFF, {}, UnexpectedEnd, 2},
        // 111001100, symbol 64, would need a ninth bit that was never delivered.
        StreamCase{"stream cut inside a literal's code", "E6", 1, {}, UnexpectedEnd, 3},
        // The match's code is whole, its distance code lacks the last plain bit.
        StreamCase{"stream cut inside a distance code", "8C 00", 3, {}, UnexpectedEnd, 4},
        // The items whose bits were all delivered come out, then the next code fails.
        StreamCase{"complete literal, then a claim of 256 MiB", "E6 80", 256 << 20, Text("A"), UnexpectedEnd, 4},
        StreamCase{"size 0 reads nothing", "E6 80", 0, {}, "", 0},
        StreamCase{"negative size reads nothing", "E6 80", -7, {}, "", 0}),
    [](const ::testing::TestParamInfo<StreamCase>& param) {
        std::string name = param.param.what;
        for (char& ch : name) if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
        return name;
    });

// --- working storage ------------------------------------------------------------

int sinkFailuresAfter = -1;  // the sink raises on this call (1-based); -1: never

void FailingSink(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted) {
    if (--sinkFailuresAfter == 0) throw rtl::Exception("sink failed");
    memory_stream::Sink(buffer, count, accepted);
}

int sourceFailuresAfter = -1;

void FailingSource(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    if (--sourceFailuresAfter == 0) throw rtl::Exception("source failed");
    memory_stream::Source(buffer, requested, delivered);
}

class StorageFailure : public ::testing::TestWithParam<int> {};

TEST_P(StorageFailure, MissingMemoryIsReportedBeforeAnyCall) {
    RoutineFaults faults;
    faults.FailAt(Routine::GetMem, GetParam());
    const Bytes stream = Hex("E6 80");
    memory_stream::SetInput(stream);
    try {
        lzh::LZHUnpack(1, memory_stream::Source, memory_stream::Sink);
        FAIL() << "no failure";
    } catch (const lzh::ElzhException& e) {
        EXPECT_EQ(e.Message(), "LZH : Cannot get memory for dictionary tables");
    }
    EXPECT_EQ(memory_stream::SourceCalls(), 0u);
    EXPECT_TRUE(memory_stream::Output().empty());
    EXPECT_EQ(faults.HeldBlocks().size(), 0u);
}

TEST_P(StorageFailure, FailedReleaseIsReported) {
    RoutineFaults faults;
    faults.FailAt(Routine::FreeMem, GetParam());
    const Bytes stream = Hex("E6 80");
    memory_stream::SetInput(stream);
    try {
        lzh::LZHUnpack(1, memory_stream::Source, memory_stream::Sink);
        FAIL() << "no failure";
    } catch (const lzh::ElzhException& e) {
        EXPECT_EQ(e.Message(), "LZH : Error freeing memory for dictionary tables");
    }
    EXPECT_EQ(memory_stream::Output(), Text("A"));
    EXPECT_EQ(faults.CallsOf(Routine::FreeMem).size(), 4u);  // the other tables are still given back
}

INSTANTIATE_TEST_SUITE_P(EachTable, StorageFailure, ::testing::Values(1, 2, 3, 4));

TEST(CallbackFailure, SinkFailurePassesThroughAfterRelease) {
    RoutineFaults faults;
    const Bytes stream = Hex("8C 00 00");
    memory_stream::SetInput(stream);
    sinkFailuresAfter = 2;
    try {
        lzh::LZHUnpack(3, memory_stream::Source, FailingSink);
        FAIL() << "no failure";
    } catch (const lzh::ElzhException&) {
        FAIL() << "the sink's failure was replaced";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "sink failed");
        EXPECT_EQ(faults.HeldBlocks().size(), 0u);
    }
    EXPECT_EQ(memory_stream::Output(), Text(" "));
}

TEST(CallbackFailure, SourceFailurePassesThroughAfterRelease) {
    RoutineFaults faults;
    const Bytes stream = Hex("E6 80");
    memory_stream::SetInput(stream);
    sourceFailuresAfter = 2;
    try {
        lzh::LZHUnpack(1, FailingSource, memory_stream::Sink);
        FAIL() << "no failure";
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "source failed");
        EXPECT_EQ(faults.HeldBlocks().size(), 0u);
    }
    EXPECT_TRUE(memory_stream::Output().empty());
}

TEST(CallbackFailure, FailedReleaseTakesThePlaceOfTheSinkFailure) {
    RoutineFaults faults;
    faults.FailAt(Routine::FreeMem, 1);
    const Bytes stream = Hex("E6 80");
    memory_stream::SetInput(stream);
    sinkFailuresAfter = 1;
    try {
        lzh::LZHUnpack(1, memory_stream::Source, FailingSink);
        FAIL() << "no failure";
    } catch (const lzh::ElzhException& e) {
        EXPECT_EQ(e.Message(), "LZH : Error freeing memory for dictionary tables");
    }
}

TEST(Decoder, EachCallStartsFromAFreshModelAndWindow) {
    for (int run = 0; run < 2; ++run) {
        const Bytes stream = Hex("8C 00 00");
        memory_stream::SetInput(stream);
        lzh::LZHUnpack(3, memory_stream::Source, memory_stream::Sink);
        EXPECT_EQ(memory_stream::Output(), Text("   ")) << "run " << run;
    }
}

// A cut stream fails where its bits run out, whatever size it claims: the sink
// has a prefix of the original by then, the same for every claim, and the source
// was asked for little more than the bytes there were.
TEST(Decoder, CutStreamsFailWhereTheirBitsRunOut) {
    Bytes text;
    for (int line = 0; line < 60; ++line) {
        const std::string s = "entry " + std::to_string(line * 37 % 23) + ": value " + std::to_string(line) + "\n";
        text.insert(text.end(), s.begin(), s.end());
    }
    memory_stream::SetInput(text);
    lzh::LZHPack(lzh::DefaultPackLevel, memory_stream::Source, memory_stream::Sink);
    const Bytes stream = memory_stream::Output();

    std::size_t previousLength = 0;
    for (std::size_t cut = 0; cut < stream.size(); ++cut) {
        Bytes firstOutput;
        for (const std::int32_t claim : {static_cast<std::int32_t>(text.size()), 256 << 20, 0x7FFFFFFF}) {
            SCOPED_TRACE("cut at " + std::to_string(cut) + ", claim " + std::to_string(claim));
            memory_stream::SetInput(stream.data(), cut);
            std::string error;
            try {
                lzh::LZHUnpack(claim, memory_stream::Source, memory_stream::Sink);
            } catch (const lzh::ElzhException& e) {
                error = e.Message();
            }
            EXPECT_EQ(error, UnexpectedEnd);
            const Bytes& output = memory_stream::Output();
            ASSERT_LE(output.size(), text.size());
            EXPECT_TRUE(std::equal(output.begin(), output.end(), text.begin()));
            EXPECT_LE(memory_stream::UndeliveredRequests(), 4u);
            if (claim == static_cast<std::int32_t>(text.size())) firstOutput = output;
            else EXPECT_EQ(output, firstOutput);
        }
        EXPECT_GE(firstOutput.size(), previousLength) << "cut at " << cut;
        previousLength = firstOutput.size();
    }
}

// A stream as the packer writes it ends in the byte that holds its last bit, so
// decoding it asks for every byte once and for exactly one byte past the end.
TEST(Decoder, PackedStreamsAreReadToTheirLastByteAndOneBeyond) {
    Bytes text;
    for (int line = 0; line < 400; ++line) {
        const std::string s = "line " + std::to_string(line * 7919 % 1000) + " of the sample text\n";
        text.insert(text.end(), s.begin(), s.end());
    }
    for (const Bytes& input : {Text("x"), Repeat(5000, ' '), text}) {
        for (const int level : {lzh::MinPackLevel, lzh::DefaultPackLevel, lzh::MaxPackLevel}) {
            memory_stream::SetInput(input);
            lzh::LZHPack(level, memory_stream::Source, memory_stream::Sink);
            const Bytes stream = memory_stream::Output();

            memory_stream::SetInput(stream);
            lzh::LZHUnpack(static_cast<std::int32_t>(input.size()), memory_stream::Source, memory_stream::Sink);
            EXPECT_EQ(memory_stream::Output(), input) << "level " << level;
            EXPECT_EQ(memory_stream::SourceCalls(), stream.size() + 1) << "level " << level;
        }
    }
}

}  // namespace
