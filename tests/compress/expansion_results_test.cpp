// Expansions that succeed: the output, the result 1, how the files are read and
// written, the order of the clean-up, and the state the module keeps afterwards.

#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <string>
#include <vector>

#include "compress/expand.h"
#include "compress/module_state.h"
#include "runtime/crc32.h"
#include "case_name.h"
#include "containers.h"
#include "expansion_fixture.h"

namespace compress_test {
namespace {

using test_support::Routine;
using test_support::RoutineCall;
using test_support::RoutineFaults;

constexpr std::int32_t BlockSize = 32'768;

// The calls of the log as short texts, with the two files and the two transfer
// buffers (the first two blocks obtained) named.
std::vector<std::string> Described(const RoutineFaults& faults) {
    const platform::FileHandle in = faults.CallsOf(Routine::OpenRead).at(0).handle;
    const platform::FileHandle out = faults.CallsOf(Routine::Create).at(0).handle;
    const void* const inBuffer = faults.CallsOf(Routine::GetMem).at(0).block;
    const void* const outBuffer = faults.CallsOf(Routine::GetMem).at(1).block;
    const auto file = [&](platform::FileHandle handle) { return handle == in ? "in" : handle == out ? "out" : "?"; };
    std::vector<std::string> texts;
    for (const RoutineCall& call : faults.Log()) {
        switch (call.routine) {
            case Routine::Flush: texts.push_back(std::string("flush ") + file(call.handle)); break;
            case Routine::Close: texts.push_back(std::string("close ") + file(call.handle)); break;
            case Routine::Remove: texts.push_back("remove " + call.path); break;
            case Routine::FreeMem:
                texts.push_back(call.block == inBuffer ? "free InBuffer" : call.block == outBuffer ? "free OutBuffer"
                                                                                                   : "free other");
                break;
            default: texts.push_back("other"); break;
        }
    }
    return texts;
}

std::vector<std::string> LastOf(const std::vector<std::string>& texts, std::size_t count) {
    return {texts.end() - static_cast<std::ptrdiff_t>(std::min(count, texts.size())), texts.end()};
}

struct ResultCase {
    const char* name;
    Bytes container;
    Bytes output;
};

Bytes Spaces(std::size_t count) { return Bytes(count, ' '); }

Bytes WithTrailingBytes(Bytes container) {
    container.insert(container.end(), {0xFF, 0x00, 0x12, 0x34, 0x56});
    return container;
}

const ResultCase resultCases[] = {
    {"OneLiteral", Container(1, StreamOfA), {'A'}},
    {"OneMatch", Container(3, StreamOfThreeSpaces), Spaces(3)},
    {"TrailingBytesChangeNothing", WithTrailingBytes(Container(1, StreamOfA)), {'A'}},
    {"SizeZero", Container(0, StreamOfA), {}},
    {"HeaderOnlySizeZero", Container(0, {}), {}},
    {"NegativeSizeLikeZero", Container(-5, StreamOfA), {}},
};

class ExpansionResult : public ExpansionTest, public ::testing::WithParamInterface<ResultCase> {};

TEST_P(ExpansionResult, ProducesTheOutputAndCleansUpInOrder) {
    WriteInput(GetParam().container);
    RoutineFaults faults;
    EXPECT_EQ(compress::ExpandCompressedFile(), 1);
    EXPECT_EQ(Output(), GetParam().output);
    ExpectEverythingReleased(faults);
    // The header is two direct reads of 4 bytes; everything after it goes by blocks.
    const std::vector<std::int32_t> reads = faults.CountsOf(Routine::Read);
    ASSERT_GE(reads.size(), 2u);
    EXPECT_EQ(std::vector(reads.begin(), reads.begin() + 2), (std::vector<std::int32_t>{4, 4}));
    for (std::size_t k = 2; k < reads.size(); ++k) EXPECT_EQ(reads[k], BlockSize);
    EXPECT_EQ(LastOf(Described(faults), 6),
              (std::vector<std::string>{"flush in", "close in", "flush out", "close out", "free InBuffer",
                                        "free OutBuffer"}));
}

INSTANTIATE_TEST_SUITE_P(Table, ExpansionResult, ::testing::ValuesIn(resultCases),
                         test_support::CaseName());

// The two transfer buffers come first, each 16 bytes larger than the 32,768 the
// adapters use, and then the decoder's storage.
TEST_F(ExpansionTest, TransferBuffersAreObtainedFirstAtTheirFullSize) {
    WriteInput(Container(1, StreamOfA));
    RoutineFaults faults;
    ASSERT_EQ(compress::ExpandCompressedFile(), 1);
    const std::vector<RoutineCall> blocks = faults.CallsOf(Routine::GetMem);
    ASSERT_GE(blocks.size(), 2u);
    EXPECT_EQ(faults.Log().at(0).routine, Routine::GetMem);
    EXPECT_EQ(faults.Log().at(1).routine, Routine::GetMem);
    EXPECT_EQ(blocks[0].size, 32'784u);
    EXPECT_EQ(blocks[1].size, 32'784u);
}

TEST_F(ExpansionTest, EmptyOutputReadsNoBlockAndStillWritesZeroBytes) {
    WriteInput(Container(0, {}));
    RoutineFaults faults;
    ASSERT_EQ(compress::ExpandCompressedFile(), 1);
    EXPECT_EQ(faults.CountsOf(Routine::Read), (std::vector<std::int32_t>{4, 4}));
    EXPECT_EQ(faults.CountsOf(Routine::Write), (std::vector<std::int32_t>{0}));
    EXPECT_EQ(Output(), Bytes{});
}

// The output goes out in blocks of exactly 32,768 bytes, each when one more byte
// arrives at a full buffer, and the final flush writes the rest.
struct WritePattern {
    std::size_t outputSize;
    std::vector<std::int32_t> writes;
};

class OutputBlocks : public ExpansionTest, public ::testing::WithParamInterface<WritePattern> {};

TEST_P(OutputBlocks, AreWrittenWhenTheBufferOverflowsAndAtTheEnd) {
    const Bytes content = SampleContent(GetParam().outputSize);
    const Bytes container = PackedContainer(content);
    WriteInput(container);
    RoutineFaults faults;
    ASSERT_EQ(compress::ExpandCompressedFile(), 1);
    EXPECT_EQ(Output(), content);
    EXPECT_EQ(faults.CountsOf(Routine::Write), GetParam().writes);
    EXPECT_EQ(faults.CountsOf(Routine::Write, true), GetParam().writes);

    // The stream is read whole, in consecutive blocks from offset 8, the last one
    // shorter; a look-ahead past the end adds a read that returns 0.
    const std::vector<std::int32_t> results = faults.CountsOf(Routine::Read, true);
    std::vector<std::int32_t> blocks(results.begin() + 2, results.end());
    if (!blocks.empty() && blocks.back() == 0) blocks.pop_back();
    ASSERT_FALSE(blocks.empty());
    for (std::size_t k = 0; k + 1 < blocks.size(); ++k) EXPECT_EQ(blocks[k], BlockSize) << "block " << k;
    EXPECT_EQ(std::accumulate(blocks.begin(), blocks.end(), std::int64_t{0}),
              static_cast<std::int64_t>(container.size()) - 8);
}

INSTANTIATE_TEST_SUITE_P(Sizes, OutputBlocks,
                         ::testing::Values(WritePattern{1, {1}}, WritePattern{32'767, {32'767}},
                                           WritePattern{32'768, {32'768}}, WritePattern{32'769, {32'768, 1}},
                                           WritePattern{65'537, {32'768, 32'768, 1}}),
                         [](const auto& test) { return std::to_string(test.param.outputSize); });

// Long matches of one repeated byte cross the buffer's end and wrap around the
// window again and again; the output still goes out in whole blocks.
TEST_F(ExpansionTest, MatchesAcrossTheBufferAndTheWindowKeepTheBlocks) {
    const Bytes content(70'000, 'x');
    WriteInput(PackedContainer(content));
    RoutineFaults faults;
    ASSERT_EQ(compress::ExpandCompressedFile(), 1);
    EXPECT_EQ(Output(), content);
    EXPECT_EQ(faults.CountsOf(Routine::Write), (std::vector<std::int32_t>{32'768, 32'768, 4'464}));
}

// The digest of what was written is taken only for a caller that asks for it.
TEST_F(ExpansionTest, WrittenDigestIsTakenOnlyWhenKept) {
    const Bytes content = SampleContent(70'000);
    WriteInput(PackedContainer(content));
    for (const bool kept : {true, false}) {
        compress::KeepWrittenDigest = kept;
        ASSERT_EQ(compress::ExpandCompressedFile(), 1);
        EXPECT_EQ(compress::WrittenDigest, kept ? rtl::Crc32(content.data(), content.size()) : 0u) << kept;
    }
}

TEST_F(ExpansionTest, SecondExpansionReplacesTheOutputWithAnIdenticalFile) {
    const Bytes content = SampleContent(70'000);
    WriteInput(PackedContainer(content));
    folder.WriteFile(OutputName, SampleContent(100'000));  // longer than the new output
    ASSERT_EQ(compress::ExpandCompressedFile(), 1);
    EXPECT_EQ(Output(), content);
    ASSERT_EQ(compress::ExpandCompressedFile(), 1);
    EXPECT_EQ(Output(), content);
}

TEST_F(ExpansionTest, HandlesKeepTheirLastValues) {
    WriteInput(Container(1, StreamOfA));
    RoutineFaults faults;
    ASSERT_EQ(compress::ExpandCompressedFile(), 1);
    EXPECT_EQ(compress::InHandle, faults.CallsOf(Routine::OpenRead).at(0).handle);
    EXPECT_EQ(compress::OutHandle, faults.CallsOf(Routine::Create).at(0).handle);
    EXPECT_GT(compress::InHandle, 0);
    EXPECT_GT(compress::OutHandle, 0);

    compress::InFileName = folder.PathOf("missing.ex_");
    ASSERT_EQ(compress::ExpandCompressedFile(), -1);
    EXPECT_LT(compress::InHandle, 0) << "a failed open keeps the platform's negative value";
    EXPECT_EQ(compress::OutHandle, 0);
}

// After a failure past the create, the output is closed unflushed and deleted
// before the input is flushed and closed and the buffers are given back.
TEST_F(ExpansionTest, FailedOutputIsRemovedBeforeTheCleanUp) {
    WriteInput(Container(5, {}));
    RoutineFaults faults;
    ASSERT_EQ(compress::ExpandCompressedFile(), -1);
    EXPECT_EQ(compress::OutHandle, 0);
    EXPECT_EQ(LastOf(Described(faults), 6),
              (std::vector<std::string>{"close out", "remove " + compress::OutFileName, "flush in", "close in",
                                        "free InBuffer", "free OutBuffer"}));
    const std::vector<std::string> calls = Described(faults);
    EXPECT_EQ(std::count(calls.begin(), calls.end(), "flush out"), 0);
}

// A transfer buffer that cannot be given back leaves the expansion nothing to
// undo: the result stays 1 and the other buffer is still given back.
TEST_F(ExpansionTest, FailedReleaseOfATransferBufferChangesNothing) {
    WriteInput(Container(1, StreamOfA));
    std::size_t frees = 0;
    {
        const test_support::RoutineFaults counting;
        ASSERT_EQ(compress::ExpandCompressedFile(), 1);
        frees = counting.CallsOf(test_support::Routine::FreeMem).size();
    }
    for (const std::size_t failing : {frees - 1, frees}) {  // InBuffer, then OutBuffer
        test_support::RoutineFaults memory;
        memory.FailAt(test_support::Routine::FreeMem, static_cast<int>(failing));
        EXPECT_EQ(compress::ExpandCompressedFile(), 1);
        EXPECT_EQ(memory.CallsOf(test_support::Routine::FreeMem).size(), frees);
        EXPECT_TRUE(memory.HeldBlocks().empty());
        EXPECT_EQ(compress::InBuffer, nullptr);
        EXPECT_EQ(compress::OutBuffer, nullptr);
        EXPECT_EQ(Output(), Bytes{'A'});
    }
}

}  // namespace
}  // namespace compress_test
