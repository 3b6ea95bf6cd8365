// ReadBlock and WriteBlock over real files, called directly the way the decoder
// calls them (one byte at a time) and with the larger counts the contract allows
// but the decoder never uses.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "compress/expand.h"
#include "compress/transfer_adapters.h"
#include "case_name.h"
#include "containers.h"
#include "routine_faults.h"
#include "scratch_folder.h"

namespace compress_test {
namespace {

using test_support::Routine;
using test_support::RoutineFaults;

// The write tables below spell this size out as 32'768.
constexpr std::uint16_t BlockSize = compress::IOBufferSize;
// Lies above the largest count these tests pass, 40'000, so a count that was never set can't be
// mistaken for a real one.
constexpr std::uint16_t Unset = 0xBEEF;

// Sets up the adapters' global state by hand, so that a test can call ReadBlock and WriteBlock
// without running an expansion. The buffers, names and handles are globals of compress, which each
// test starts from the same empty state.
class AdapterTest : public ::testing::Test {
protected:
    AdapterTest() : inBlock(compress::IOBufferBlockSize), outBlock(compress::IOBufferBlockSize) {
        compress::InBuffer = inBlock.data();
        compress::OutBuffer = outBlock.data();
        // Positions are 1-based and the unread bytes number InBufferLen - InBufferPos + 1. With 1
        // and 0 that is none, so the first request has to go to the file.
        compress::InBufferPos = 1;
        compress::InBufferLen = 0;
        compress::OutBufferPos = 1;
        compress::InFileName = folder.PathOf("input");
        compress::OutFileName = folder.PathOf("output");
        compress::InHandle = 0;
        compress::OutHandle = 0;
    }
    // Runs before the members are destroyed, so the files are closed while the fault wrappers are
    // still in place and before the folder is removed. The global pointers are cleared because the
    // blocks they point to go away next.
    ~AdapterTest() override {
        if (compress::InHandle > 0) platform::FileClose(compress::InHandle);
        if (compress::OutHandle > 0) platform::FileClose(compress::OutHandle);
        compress::InBuffer = nullptr;
        compress::OutBuffer = nullptr;
    }

    // The content is written through the folder's own stream, so it leaves no entry in the fault
    // log. The ASSERT macros need a function returning void, which is why the handle goes into the
    // global.
    void OpenInput(const Bytes& content) {
        folder.WriteFile("input", content);
        compress::InHandle = platform::FileOpenRead(compress::InFileName);
        ASSERT_GT(compress::InHandle, 0);
    }
    void CreateOutput() {
        compress::OutHandle = platform::FileCreate(compress::OutFileName);
        ASSERT_GT(compress::OutHandle, 0);
    }
    // The reads made since the file was opened: the counts asked for and returned.
    std::vector<std::int32_t> ReadsAsked() const { return faults.CountsOf(Routine::Read); }
    std::vector<std::int32_t> ReadsReturned() const { return faults.CountsOf(Routine::Read, true); }
    std::vector<std::int32_t> WritesAsked() const { return faults.CountsOf(Routine::Write); }

    // Cuts the result to the delivered count, so an empty result means the end of the input. If
    // the count were left unset, the result would have a length no test expects.
    static Bytes Read(std::uint16_t requested) {
        Bytes got(requested);
        std::uint16_t delivered = Unset;
        compress::ReadBlock(got.data(), requested, delivered);
        got.resize(delivered);
        return got;
    }
    static void Write(const Bytes& bytes) {
        std::uint16_t accepted = Unset;
        compress::WriteBlock(bytes.data(), static_cast<std::uint16_t>(bytes.size()), accepted);
        EXPECT_EQ(accepted, bytes.size());
    }
    // A count of zero asks for the held bytes to be written out, and the null source is never
    // needed.
    static void FinalFlush() {
        std::uint16_t accepted = Unset;
        compress::WriteBlock(nullptr, 0, accepted);
        EXPECT_EQ(accepted, Unset) << "the final flush sets no accepted count";
    }

    // Member order matters: faults is destroyed first and restores the routines, while the folder,
    // declared first, goes last.
    test_support::ScratchFolder folder;
    Bytes inBlock;
    Bytes outBlock;
    RoutineFaults faults;
};

// The content fills exactly one block, so the first read comes back full and doesn't reveal the
// end. Each later request finds the buffer empty and asks the file for a whole block again,
// getting 0 both times.
TEST_F(AdapterTest, OneByteRequestsReadWholeBlocksAndRetryTheFileAfterItsEnd) {
    const Bytes content = SampleContent(BlockSize);
    OpenInput(content);
    Bytes delivered;
    for (std::size_t k = 0; k < content.size(); ++k) {
        const Bytes one = Read(1);
        // Has to stop the test on failure, because the next line takes the first byte.
        ASSERT_EQ(one.size(), 1u) << "at byte " << k;
        delivered.push_back(one[0]);
    }
    EXPECT_EQ(delivered, content);
    EXPECT_EQ(ReadsAsked(), (std::vector<std::int32_t>{BlockSize}));

    EXPECT_EQ(Read(1), Bytes{});
    EXPECT_EQ(Read(1), Bytes{});
    EXPECT_EQ(ReadsAsked(), (std::vector<std::int32_t>{BlockSize, BlockSize, BlockSize}));
    EXPECT_EQ(ReadsReturned(), (std::vector<std::int32_t>{BlockSize, 0, 0}));
    EXPECT_EQ(compress::InBufferLen, 0);
}

TEST_F(AdapterTest, InputLongerThanABlockIsReadInConsecutiveBlocks) {
    // The sum is done in int, so the length is 65'636 and doesn't wrap at 16 bits.
    const Bytes content = SampleContent(BlockSize * 2 + 100);
    OpenInput(content);
    Bytes delivered;
    for (Bytes one = Read(1); !one.empty(); one = Read(1)) delivered.push_back(one[0]);
    EXPECT_EQ(delivered, content);
    // The short block of 100 isn't taken as the end; only the following read, which returns 0,
    // ends the loop.
    EXPECT_EQ(ReadsReturned(), (std::vector<std::int32_t>{BlockSize, BlockSize, 100, 0}));
}

// Requests of more than one byte, with some bytes still unread in the buffer.
struct MultiByteCase {
    const char* name;
    std::string unread;  // bytes in the buffer not yet delivered
    std::string rest;    // what the file still holds
    std::uint16_t requested;
    std::string delivered;
    // Empty when the unread bytes alone cover the request.
    std::vector<std::int32_t> readsAsked;
};

// With two bytes unread, the refill asks for 32'766, the room left behind them. The last case sets
// the boundary: three requested of three unread needs no read.
const MultiByteCase multiByteCases[] = {
    {"RefillsBehindUnreadBytes", "ab", "cdef", 3, "abc", {BlockSize - 2}},
    {"DeliversTheLastUnreadBytes", "ab", "", 3, "ab", {BlockSize - 2}},
    {"FitsWithoutTouchingTheFile", "abcde", "xyz", 3, "abc", {}},
    {"TakesExactlyTheUnreadBytes", "abc", "xyz", 3, "abc", {}},
};

class MultiByteRequest : public AdapterTest, public ::testing::WithParamInterface<MultiByteCase> {};

TEST_P(MultiByteRequest, DeliversTheNextBytesInFileOrder) {
    const MultiByteCase& request = GetParam();
    OpenInput(Bytes(request.rest.begin(), request.rest.end()));
    // Eight bytes already delivered, then the unread ones.
    constexpr int delivered = 8;
    std::copy(request.unread.begin(), request.unread.end(), inBlock.begin() + delivered);
    // Position 9 is index 8 of the block. With "ab" unread the length is 10, and 10 - 9 + 1 gives
    // the two unread bytes.
    compress::InBufferPos = delivered + 1;
    compress::InBufferLen = delivered + static_cast<std::int32_t>(request.unread.size());

    const Bytes got = Read(request.requested);
    EXPECT_EQ(std::string(got.begin(), got.end()), request.delivered);
    // Expecting BlockSize - 2 and not BlockSize - 10 shows that the room of the eight delivered
    // bytes is used again before the refill.
    EXPECT_EQ(ReadsAsked(), request.readsAsked);
}

INSTANTIATE_TEST_SUITE_P(Table, MultiByteRequest, ::testing::ValuesIn(multiByteCases),
                         test_support::CaseName());

// The refill leaves "abcde" in the buffer. The first request takes three, and the second gets the
// other two without another read.
TEST_F(AdapterTest, RefilledBufferServesTheFollowingRequests) {
    OpenInput({'c', 'd', 'e'});
    std::copy_n("ab", 2, inBlock.begin());
    compress::InBufferLen = 2;
    EXPECT_EQ(Read(3), (Bytes{'a', 'b', 'c'}));
    EXPECT_EQ(Read(2), (Bytes{'d', 'e'}));
    EXPECT_EQ(ReadsAsked(), (std::vector<std::int32_t>{BlockSize - 2}));
}

// The first request needs more than one block's worth of bytes; the second asks for 40'000 and
// gets the 10'000 that remain.
TEST_F(AdapterTest, RequestsLargerThanTheBufferAreServedWhole) {
    const Bytes content = SampleContent(50'000);
    OpenInput(content);
    EXPECT_EQ(Read(40'000), Bytes(content.begin(), content.begin() + 40'000));
    EXPECT_EQ(Read(40'000), Bytes(content.begin() + 40'000, content.end()));
}

TEST_F(AdapterTest, FailedReadRaisesTheReadError) {
    OpenInput(SampleContent(10));
    // Opening the input makes no read, so the first one counted is the refill caused by the
    // request below.
    faults.FailAt(Routine::Read, 1);
    try {
        Read(1);
        FAIL() << "no failure raised";
    } catch (const compress::ELzrw1Exception& failure) {
        EXPECT_EQ(failure.Message(), "Lzrw1/LZH : READ ERROR ON " + compress::InFileName + " !");
    }
    // The failed count is already stored when the exception is raised, so the length stays
    // negative afterwards.
    EXPECT_LT(compress::InBufferLen, 0);
}

// A buffer that is exactly full is still held. The next byte forces the whole block out, and the
// final flush then writes that single byte.
TEST_F(AdapterTest, OneByteWritesGoOutWhenTheBufferOverflows) {
    CreateOutput();
    const Bytes content = SampleContent(BlockSize + 1);
    for (std::size_t k = 0; k < BlockSize; ++k) Write({content[k]});
    EXPECT_EQ(WritesAsked(), std::vector<std::int32_t>{});
    Write({content[BlockSize]});
    EXPECT_EQ(WritesAsked(), (std::vector<std::int32_t>{BlockSize}));
    FinalFlush();
    EXPECT_EQ(WritesAsked(), (std::vector<std::int32_t>{BlockSize, 1}));
    EXPECT_EQ(folder.ReadFile("output"), content);
}

// Counts of more than one byte: the buffer is written out first when they do not
// fit, and counts beyond its capacity are taken in two pieces.
struct MultiByteWrite {
    const char* name;
    std::vector<std::size_t> counts;
    std::vector<std::int32_t> writes;  // including the final flush
};

// 32'760 + 8 fills the buffer exactly, so only the flush writes. With 10 the sum would be 32'770,
// so the held 32'760 go out first. 40'000 splits into 32'768 and 7'232. With nothing held, the
// flush still makes a write of 0 bytes.
const MultiByteWrite multiByteWrites[] = {
    {"FitsExactly", {32'760, 8}, {32'768}},
    {"DoesNotFit", {32'760, 10}, {32'760, 10}},
    {"LargerThanTheBuffer", {40'000}, {32'768, 7'232}},
    {"NothingHeld", {}, {0}},
};

class MultiByteWriteCase : public AdapterTest, public ::testing::WithParamInterface<MultiByteWrite> {};

TEST_P(MultiByteWriteCase, WritesTheBytesInOrder) {
    CreateOutput();
    Bytes all;
    for (const std::size_t count : GetParam().counts) {
        const Bytes piece = SampleContent(count);
        Write(piece);
        all.insert(all.end(), piece.begin(), piece.end());
    }
    FinalFlush();
    EXPECT_EQ(WritesAsked(), GetParam().writes);
    EXPECT_EQ(folder.ReadFile("output"), all);
}

INSTANTIATE_TEST_SUITE_P(Table, MultiByteWriteCase, ::testing::ValuesIn(multiByteWrites),
                         test_support::CaseName());

// WriteSpace places a run where one-byte writes would put it, and only while the
// run fits the buffer without its being written out; a refused run takes nothing.
TEST_F(AdapterTest, WriteSpaceTakesOnlyRunsThatFitWithoutWritingOut) {
    CreateOutput();
    const Bytes content = SampleContent(BlockSize + 1);
    std::uint8_t* const first = compress::WriteSpace(BlockSize - 8);
    ASSERT_EQ(first, compress::OutBuffer);
    std::copy(content.begin(), content.begin() + (BlockSize - 8), first);
    EXPECT_EQ(compress::WriteSpace(9), nullptr);
    EXPECT_EQ(compress::OutBufferPos, BlockSize - 7) << "a refused run takes nothing";
    std::uint8_t* const last = compress::WriteSpace(8);
    ASSERT_EQ(last, compress::OutBuffer + (BlockSize - 8));
    std::copy(content.begin() + (BlockSize - 8), content.begin() + BlockSize, last);
    EXPECT_EQ(compress::WriteSpace(1), nullptr) << "a full buffer has no room";
    EXPECT_EQ(WritesAsked(), std::vector<std::int32_t>{});
    Write({content[BlockSize]});
    FinalFlush();
    EXPECT_EQ(WritesAsked(), (std::vector<std::int32_t>{BlockSize, 1}));
    EXPECT_EQ(folder.ReadFile("output"), content);
}

TEST_F(AdapterTest, ShortWriteRaisesTheWriteError) {
    CreateOutput();
    // Fills the buffer without writing, so the limited first write is the one that 'x' triggers:
    // 100 bytes returned for 32'768 asked.
    Write(SampleContent(BlockSize));
    faults.LimitAt(Routine::Write, 1, 100);
    try {
        Write({'x'});
        FAIL() << "no failure raised";
    } catch (const compress::ELzrw1Exception& failure) {
        EXPECT_EQ(failure.Message(), "Lzrw1 : ERROR WRITING TO " + compress::OutFileName + " !");
    }
}

struct CountCheck {
    std::int32_t returned;
    std::int32_t requested;
    bool raises;
};

class CountChecks : public ::testing::TestWithParam<CountCheck> {};

// The names are set because the error messages contain them. Both checks are held to the same
// table.
TEST_P(CountChecks, RaiseOnlyWhenTheCountsDiffer) {
    compress::InFileName = "in.ex_";
    compress::OutFileName = "out.exe";
    const CountCheck check = GetParam();
    if (check.raises) {
        EXPECT_THROW(compress::CheckReadCount(check.returned, check.requested), compress::ELzrw1Exception);
        EXPECT_THROW(compress::CheckWriteCount(check.returned, check.requested), compress::ELzrw1Exception);
    } else {
        EXPECT_NO_THROW(compress::CheckReadCount(check.returned, check.requested));
        EXPECT_NO_THROW(compress::CheckWriteCount(check.returned, check.requested));
    }
}

// A count above the request, 5 for 4, raises as well, so the rule is inequality and not just a
// shortfall. A result of -1 raises even when 0 was asked for, while 0 for 0 passes.
INSTANTIATE_TEST_SUITE_P(Table, CountChecks,
                         ::testing::Values(CountCheck{4, 4, false}, CountCheck{0, 0, false}, CountCheck{3, 4, true},
                                           CountCheck{0, 4, true}, CountCheck{-1, 4, true}, CountCheck{-1, 0, true},
                                           CountCheck{5, 4, true}));

}  // namespace
}  // namespace compress_test
