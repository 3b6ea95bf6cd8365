// Every way an expansion can fail, through real files where a file can show it and
// through injected faults where only a fault can: the message and the type of the
// failure, the result -1, what became of a file that stood at the output path
// before, and that nothing was left open or held.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <new>
#include <optional>
#include <string>
#include <typeindex>

#include "compress/expand.h"
#include "lzh/format.h"
#include "case_name.h"
#include "containers.h"
#include "expansion_fixture.h"

namespace compress_test {
namespace {

using test_support::Routine;
using test_support::RoutineFaults;

enum class OutputAfter {
    Untouched,  // the file that stood there before is still there, unchanged
    Deleted,    // no file at the output path
};

struct FailureCase {
    const char* name;
    std::function<std::optional<Bytes>()> input;  // nothing: there is no input file
    const char* message;                          // "<in>" and "<out>" stand for the paths
    OutputAfter output;
    std::function<void(RoutineFaults&)> inject = [](RoutineFaults&) {};
    const char* outputName = OutputName;
    std::function<void(const RoutineFaults&)> alsoExpect = [](const RoutineFaults&) {};
};

const Bytes PreviousOutput = {'o', 'l', 'd'};

const Bytes& LargeContent() {
    static const Bytes content = SampleContent(200'000);
    return content;
}

// A stream of more than two blocks, so that faults can strike in the middle.
const Bytes& LargeContainer() {
    static const Bytes container = PackedContainer(LargeContent());
    return container;
}

std::function<std::optional<Bytes>()> Given(Bytes input) {
    return [input] { return std::optional<Bytes>(input); };
}

std::optional<Bytes> NoInput() { return std::nullopt; }

std::optional<Bytes> LargeInput() { return LargeContainer(); }

std::optional<Bytes> LargeInputCutShort() {
    Bytes cut = LargeContainer();
    cut.resize(cut.size() * 3 / 4);
    return cut;
}

// The cut stream claiming 256 MiB, far more than the stream could ever give.
std::optional<Bytes> LargeInputCutShortClaiming256MiB() {
    Bytes cut = *LargeInputCutShort();
    const Bytes header = Container(256 << 20, {});
    std::copy(header.begin(), header.end(), cut.begin());
    return cut;
}

const Bytes ContainerOfA = Container(1, StreamOfA);

std::function<void(RoutineFaults&)> Fail(Routine routine, int nth) {
    return [=](RoutineFaults& faults) { faults.FailAt(routine, nth); };
}

std::function<void(RoutineFaults&)> Limit(Routine routine, int nth, std::int32_t limit) {
    return [=](RoutineFaults& faults) { faults.LimitAt(routine, nth, limit); };
}

void ExpectNoFileTouched(const RoutineFaults& faults) {
    EXPECT_TRUE(faults.CallsOf(Routine::OpenRead).empty());
    EXPECT_TRUE(faults.CallsOf(Routine::Create).empty());
}

void ExpectNothingDeleted(const RoutineFaults& faults) { EXPECT_TRUE(faults.CallsOf(Routine::Remove).empty()); }

void ExpectNoOutputCreated(const RoutineFaults& faults) {
    EXPECT_TRUE(faults.CallsOf(Routine::Create).empty());
    ExpectNothingDeleted(faults);
}

void ExpectBlocksWrittenFirst(const RoutineFaults& faults) {
    EXPECT_FALSE(faults.CallsOf(Routine::Write).empty()) << "the failure came before any block was written";
}

void ExpectNothingWritten(const RoutineFaults& faults) { EXPECT_TRUE(faults.CallsOf(Routine::Write).empty()); }

// A stream that runs out fails there: no more is written than it could give.
void ExpectNoMoreWrittenThanTheContent(const RoutineFaults& faults) {
    ExpectBlocksWrittenFirst(faults);
    std::int64_t written = 0;
    for (const std::int32_t count : faults.CountsOf(Routine::Write)) written += count;
    EXPECT_LE(written, static_cast<std::int64_t>(LargeContent().size()));
}

const FailureCase failureCases[] = {
    {"FirstBufferUnavailable", Given(ContainerOfA), "Lzrw1 : no memory for I/O Buffers !!", OutputAfter::Untouched,
     Fail(Routine::GetMem, 1), OutputName, ExpectNoFileTouched},
    {"SecondBufferUnavailable", Given(ContainerOfA), "Lzrw1 : no memory for I/O Buffers !!", OutputAfter::Untouched,
     Fail(Routine::GetMem, 2), OutputName, ExpectNoFileTouched},
    {"InputMissing", NoInput, "Lzrw1 : Inputfile <in> not found !", OutputAfter::Untouched,
     [](RoutineFaults&) {}, OutputName, ExpectNoOutputCreated},
    {"InputCannotBeOpened", Given(ContainerOfA), "Lzrw1 : Inputfile <in> not found !", OutputAfter::Untouched,
     Fail(Routine::OpenRead, 1), OutputName, ExpectNoOutputCreated},
    {"OutputFolderMissing", Given(ContainerOfA), "Lzrw1 : Outputfile <out> can not be opened !",
     OutputAfter::Deleted, [](RoutineFaults&) {}, "no-such-folder/Setup.exe", ExpectNothingDeleted},
    {"OutputCannotBeCreated", Given(ContainerOfA), "Lzrw1 : Outputfile <out> can not be opened !",
     OutputAfter::Untouched, Fail(Routine::Create, 1), OutputName, ExpectNothingDeleted},
    {"InputOfThreeBytes", Given({0x21, 0x48, 0x5A}), "Lzrw1 : ERROR READING FROM <in> !", OutputAfter::Deleted},
    {"SignatureWithoutSize", Given({0x21, 0x48, 0x5A, 0x4C, 0x01, 0x00}), "Lzrw1 : ERROR READING FROM <in> !",
     OutputAfter::Deleted},
    {"SignatureReadFails", Given(ContainerOfA), "Lzrw1 : ERROR READING FROM <in> !", OutputAfter::Deleted,
     Fail(Routine::Read, 1)},
    {"SizeReadFails", Given(ContainerOfA), "Lzrw1 : ERROR READING FROM <in> !", OutputAfter::Deleted,
     Fail(Routine::Read, 2)},
    {"SizeReadShort", Given(ContainerOfA), "Lzrw1 : ERROR READING FROM <in> !", OutputAfter::Deleted,
     Limit(Routine::Read, 2, 3)},
    {"WrongSignature", Given({0x21, 0x48, 0x5A, 0x58, 0x01, 0x00, 0x00, 0x00, 0xE6, 0x80}),
     "Lzrw1 : <in> : NOT A COMPRESSED FILE !", OutputAfter::Deleted},
    {"SignatureBytesReversed", Given({0x4C, 0x5A, 0x48, 0x21, 0x01, 0x00, 0x00, 0x00, 0xE6, 0x80}),
     "Lzrw1 : <in> : NOT A COMPRESSED FILE !", OutputAfter::Deleted},
    // "#HZL": every byte counts, the first too; "!HZl": and its case.
    {"SignatureFirstByteWrong", Given({0x23, 0x48, 0x5A, 0x4C, 0x01, 0x00, 0x00, 0x00, 0xE6, 0x80}),
     "Lzrw1 : <in> : NOT A COMPRESSED FILE !", OutputAfter::Deleted},
    {"SignatureInLowerCase", Given({0x21, 0x48, 0x5A, 0x6C, 0x01, 0x00, 0x00, 0x00, 0xE6, 0x80}),
     "Lzrw1 : <in> : NOT A COMPRESSED FILE !", OutputAfter::Deleted},
    {"FirstBlockReadFails", Given(ContainerOfA), "Lzrw1/LZH : READ ERROR ON <in> !", OutputAfter::Deleted,
     Fail(Routine::Read, 3)},
    {"BlockReadFailsMidStream", LargeInput, "Lzrw1/LZH : READ ERROR ON <in> !", OutputAfter::Deleted,
     Fail(Routine::Read, 4), OutputName, ExpectBlocksWrittenFirst},
    {"FinalFlushFails", Given(ContainerOfA), "Lzrw1 : ERROR WRITING TO <out> !", OutputAfter::Deleted,
     Fail(Routine::Write, 1)},
    {"FinalFlushShort", Given(ContainerOfA), "Lzrw1 : ERROR WRITING TO <out> !", OutputAfter::Deleted,
     Limit(Routine::Write, 1, 0)},
    {"DiskFullOnBlockWrite", LargeInput, "Lzrw1 : ERROR WRITING TO <out> !", OutputAfter::Deleted,
     Limit(Routine::Write, 2, 1000)},
    {"DecoderStorageUnavailable", Given(ContainerOfA), "LZH : Cannot get memory for dictionary tables",
     OutputAfter::Deleted, Fail(Routine::GetMem, 3)},
    // The decoder's strict verdict: a stream that ends before the size is reached
    // is a failure, also when it is missing altogether.
    {"HeaderOnlyWithPositiveSize", Given(Container(5, {})), "LZH : Unexpected end of compressed data",
     OutputAfter::Deleted},
    {"StreamCutAfterBlocksWritten", LargeInputCutShort, "LZH : Unexpected end of compressed data",
     OutputAfter::Deleted, [](RoutineFaults&) {}, OutputName, ExpectBlocksWrittenFirst},
    // A claim far beyond the stream fails where the stream ends, not at the claim.
    {"HeaderOnlyClaimingTheLargestSize", Given(Container(0x7FFFFFFF, {})), "LZH : Unexpected end of compressed data",
     OutputAfter::Deleted, [](RoutineFaults&) {}, OutputName, ExpectNothingWritten},
    {"CutStreamClaiming256MiB", LargeInputCutShortClaiming256MiB, "LZH : Unexpected end of compressed data",
     OutputAfter::Deleted, [](RoutineFaults&) {}, OutputName, ExpectNoMoreWrittenThanTheContent},
    {"LastMatchPassesSize", Given(Container(1, StreamOfThreeSpaces)),
     "LZH : Compressed data longer than its stated size", OutputAfter::Deleted},
};

std::string WithPaths(std::string text) {
    for (const auto& [mark, path] : {std::pair{"<in>", &compress::InFileName}, {"<out>", &compress::OutFileName}}) {
        const auto at = text.find(mark);
        if (at != std::string::npos) text.replace(at, std::string(mark).size(), *path);
    }
    return text;
}

// Each module names itself at the start of its messages: "LZH : " comes from the
// decoder, as an ElzhException; every other failure in the table is the
// container code's own ELzrw1Exception.
std::type_index TypeRaisedWith(const std::string& message) {
    if (message.rfind("LZH : ", 0) == 0) return typeid(lzh::ElzhException);
    return typeid(compress::ELzrw1Exception);
}

class ExpansionFailure : public ExpansionTest, public ::testing::WithParamInterface<FailureCase> {
protected:
    void SetUp() override {
        const FailureCase& failure = GetParam();
        compress::OutFileName = folder.PathOf(failure.outputName);
        if (const auto input = failure.input()) WriteInput(*input);
        folder.WriteFile(OutputName, PreviousOutput);
    }

    void ExpectOutputAsPlanned() const {
        const auto output = folder.ReadFile(GetParam().outputName);
        if (GetParam().output == OutputAfter::Untouched) EXPECT_EQ(output, PreviousOutput);
        else EXPECT_FALSE(output.has_value()) << "output left behind with " << output->size() << " bytes";
    }
};

TEST_P(ExpansionFailure, RaisesItsMessageAndReleasesEverything) {
    RoutineFaults faults;
    GetParam().inject(faults);
    const auto raised = FailureOfUnguarded();
    ASSERT_TRUE(raised.has_value()) << "the expansion returned 1";
    EXPECT_EQ(raised->message, WithPaths(GetParam().message));
    EXPECT_TRUE(raised->type == TypeRaisedWith(GetParam().message)) << "raised as " << raised->className;
    ExpectOutputAsPlanned();
    ExpectEverythingReleased(faults);
    GetParam().alsoExpect(faults);
}

TEST_P(ExpansionFailure, AnswersMinusOneAndKeepsTheMessage) {
    RoutineFaults faults;
    GetParam().inject(faults);
    EXPECT_EQ(compress::ExpandCompressedFile(), -1);
    EXPECT_EQ(compress::LastFailureMessage, WithPaths(GetParam().message));
    ExpectOutputAsPlanned();
    ExpectEverythingReleased(faults);
}

INSTANTIATE_TEST_SUITE_P(Table, ExpansionFailure, ::testing::ValuesIn(failureCases),
                         test_support::CaseName());

TEST_F(ExpansionTest, EmptyInputNameLeavesTwoBlanksInTheMessage) {
    compress::InFileName = "";
    EXPECT_EQ(FailureOfUnguarded().value().message, "Lzrw1 : Inputfile  not found !");
}

// The platform's read routine raising at its nth call, for the failures that
// only a platform exception shows; the routines in place before come back at the
// end of the test.
class RaisingRead {
public:
    RaisingRead(int nth, void (*raise)()) {
        nth_ = nth;
        raise_ = raise;
        readsMade_ = 0;
        platform::fileRoutines.read = Read;
    }
    ~RaisingRead() { platform::fileRoutines = passed_; }
    RaisingRead(const RaisingRead&) = delete;
    RaisingRead& operator=(const RaisingRead&) = delete;

    static int ReadsMade() { return readsMade_; }

private:
    static std::int32_t Read(platform::FileHandle file, void* buffer, std::int32_t count) {
        if (++readsMade_ == nth_) raise_();
        return platform::DefaultFileRoutines().read(file, buffer, count);
    }

    const platform::FileRoutines passed_ = platform::fileRoutines;
    static inline int nth_ = 0;
    static inline int readsMade_ = 0;
    static inline void (*raise_)() = nullptr;
};

TEST_F(ExpansionTest, FailureOfAnyKindIsAnsweredWithMinusOneAndRemovesTheOutput) {
    WriteInput(ContainerOfA);
    const RaisingRead reads(3, [] { throw std::bad_alloc(); });
    EXPECT_EQ(compress::ExpandCompressedFile(), -1);
    EXPECT_EQ(RaisingRead::ReadsMade(), 3);
    EXPECT_FALSE(Output().has_value());
    EXPECT_EQ(compress::LastFailureMessage, std::bad_alloc().what());
}

TEST_F(ExpansionTest, FailureMessageLastsUntilTheNextExpansionStarts) {
    // A failure replaces what an earlier one left; a success leaves nothing.
    compress::LastFailureMessage = "left by an earlier failure";
    ASSERT_EQ(compress::ExpandCompressedFile(), -1);  // no input yet
    EXPECT_EQ(compress::LastFailureMessage, "Lzrw1 : Inputfile " + compress::InFileName + " not found !");

    WriteInput(ContainerOfA);
    ASSERT_EQ(compress::ExpandCompressedFile(), 1);
    EXPECT_EQ(compress::LastFailureMessage, "");
}

RTL_DECLARE_EXCEPTION(EPlatformFailure);

// A failure of the platform's own passes out of the expansion as it was raised,
// neither wrapped nor replaced, whether it strikes the header or a block read.
TEST_F(ExpansionTest, PlatformFailurePassesOutUnchanged) {
    for (const int nth : {1, 3}) {
        WriteInput(ContainerOfA);
        const RaisingRead reads(nth, [] { throw EPlatformFailure("disk gone"); });
        const auto raised = FailureOfUnguarded();
        ASSERT_TRUE(raised.has_value()) << "read " << nth << ": the expansion returned 1";
        EXPECT_EQ(raised->message, "disk gone") << "read " << nth;
        EXPECT_TRUE(raised->type == typeid(EPlatformFailure)) << "read " << nth << ": raised as " << raised->className;
        EXPECT_FALSE(Output().has_value()) << "read " << nth;
    }
}

}  // namespace
}  // namespace compress_test
