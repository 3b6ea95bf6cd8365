// The encoder: every level's stream decodes with LZHUnpack to the input, over
// edge-case, random and real inputs; matches stay within what the decoder's window
// holds; the higher levels compress better; storage is bounded, obtained and given
// back on every path with the decoder's messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "item_trace.h"
#include "lzh/format.h"
#include "lzh/pack.h"
#include "round_trip.h"
#include "routine_faults.h"

namespace {

using test_support::Routine;
using test_support::RoutineFaults;

const std::string NoMemory = "LZH : Cannot get memory for dictionary tables";
const std::string FreeFailed = "LZH : Error freeing memory for dictionary tables";

Bytes RandomBytes(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>(random() >> 24);
    return bytes;
}

Bytes Concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

Bytes Text(const std::string& s) { return {s.begin(), s.end()}; }

// Files every machine of the project has; a missing one fails the test.
Bytes RealFile(const char* path) {
    const Bytes bytes = ReadFile(path);
    if (bytes.empty()) ADD_FAILURE() << "cannot read " << path;
    return bytes;
}

const std::vector<std::string>& LicenseTexts() {
    static const std::vector<std::string> paths = {
        "/usr/share/common-licenses/GPL-3", "/usr/share/common-licenses/Apache-2.0",
        "/usr/share/common-licenses/LGPL-2.1", "/usr/share/common-licenses/MPL-2.0",
        "/usr/share/common-licenses/Artistic"};
    return paths;
}

// Every match copies from bytes the decoder's window holds: at most RingSize back,
// and no further than the initial spaces before the first output byte.
void ExpectMatchesWithinWindow(const std::vector<Item>& items) {
    for (const Item& item : items) {
        if (item.length == 1) continue;
        const std::uint64_t reach = std::min<std::uint64_t>(lzh::RingSize, lzh::InitialRingPos + item.position);
        ASSERT_GE(item.distance, 1) << "at " << item.position;
        ASSERT_LE(static_cast<std::uint64_t>(item.distance), reach) << "at " << item.position;
    }
}

// Packs at `level` and checks everything a caller relies on: the returned size,
// the block sizes handed to the sink, the requests made of the source, and the
// decoded bytes.
PackResult ExpectRoundTrip(int level, const Bytes& input, std::size_t pieceSize = 32768) {
    const PackResult packed = Pack(level, input, pieceSize);
    EXPECT_EQ(packed.returnedSize, input.size());
    EXPECT_LE(packed.largestRequest, 32768u);
    EXPECT_LE(packed.largestSinkCount, 32768u);
    if (packed.sinkCalls > 0) {
        EXPECT_GE(packed.smallestSinkCount, 1u);
    }
    EXPECT_EQ(packed.stream.empty(), input.empty());
    EXPECT_TRUE(Unpack(packed.stream, input.size()) == input) << "level " << level << ", " << input.size() << " bytes";
    return packed;
}

struct NamedInput {
    const char* what;
    Bytes bytes;
};

const std::vector<NamedInput>& EdgeAndRealInputs() {
    static const std::vector<NamedInput> inputs = {
        {"empty", {}},
        {"one byte", {0x41}},
        {"two bytes", {0x00, 0xFF}},
        {"three equal bytes", {0x20, 0x20, 0x20}},
        {"three spaces then one more", Text("    ")},
        {"long run of zero bytes", Bytes(200000, 0x00)},
        {"long run of spaces, as in the initial window", Bytes(100000, 0x20)},
        {"spaces reaching across the initial window into the input",
         [] { const Bytes r = RandomBytes(100, 1); return Concat({r, Text("   "), Bytes(r.begin(), r.begin() + 50)}); }()},
        {"short period", [] { Bytes b; for (int i = 0; i < 30000; ++i) b.push_back(static_cast<std::uint8_t>("abc"[i % 3])); return b; }()},
        {"random", RandomBytes(70000, 2)},
        {"random then a repeat of it", Concat({RandomBytes(3000, 3), RandomBytes(3000, 3)})},
        {"license text", RealFile("/usr/share/common-licenses/GPL-3")},
        {"executable", RealFile("/bin/ls")},
    };
    return inputs;
}

class EveryLevel : public ::testing::TestWithParam<int> {};

INSTANTIATE_TEST_SUITE_P(Levels, EveryLevel, ::testing::Range(lzh::MinPackLevel, lzh::MaxPackLevel + 1));

TEST_P(EveryLevel, RoundTripsEdgeCaseAndRealInputs) {
    for (const NamedInput& input : EdgeAndRealInputs()) {
        SCOPED_TRACE(input.what);
        const PackResult packed = ExpectRoundTrip(GetParam(), input.bytes);
        ExpectMatchesWithinWindow(TraceItems(packed.stream, input.bytes.size()));
    }
}

TEST_P(EveryLevel, ReadsOnUntilTheSourceDeliversNothing) {
    const Bytes input = RealFile("/usr/share/common-licenses/Apache-2.0");
    for (const std::size_t pieceSize : {1u, 7u, 1000u, 32767u}) {
        SCOPED_TRACE(pieceSize);
        ExpectRoundTrip(GetParam(), input, pieceSize);
    }
}

// Matches reaching the far end of the window: random bytes, then short copies of
// them from chosen distances between InitialRingPos and RingSize. Random bytes
// hold no other match, so every level must use exactly these distances.
TEST_P(EveryLevel, UsesDistancesUpToTheWholeWindow) {
    const std::vector<int> distances = {4036, 4037, 4050, 4095, 4096};
    Bytes input = RandomBytes(4100, 4);
    std::vector<std::uint64_t> copyPositions;
    for (const int distance : distances) {
        copyPositions.push_back(input.size());
        for (int k = 0; k < 16; ++k) input.push_back(input[input.size() - static_cast<std::size_t>(distance)]);
        const Bytes gap = RandomBytes(5, static_cast<std::uint32_t>(distance));
        input.insert(input.end(), gap.begin(), gap.end());
    }
    const std::vector<Item> items = TraceItems(ExpectRoundTrip(GetParam(), input).stream, input.size());
    ExpectMatchesWithinWindow(items);
    for (std::size_t i = 0; i < distances.size(); ++i) {
        const bool found = std::any_of(items.begin(), items.end(), [&](const Item& item) {
            return item.position == copyPositions[i] && item.distance == distances[i] && item.length >= 16;
        });
        EXPECT_TRUE(found) << "no match of distance " << distances[i] << " at " << copyPositions[i];
    }
}

// Matches into the initial spaces: an input that starts with spaces, which only
// the initial window holds, and one that repeats its first bytes after three
// spaces, which only a match that begins in the initial spaces and runs on into
// the first input bytes covers in one piece.
TEST_P(EveryLevel, MatchesIntoTheInitialSpaces) {
    const Bytes leadingSpaces = Concat({Bytes(300, 0x20), RandomBytes(50, 7)});
    const std::vector<Item> spaceItems = TraceItems(ExpectRoundTrip(GetParam(), leadingSpaces).stream, leadingSpaces.size());
    ExpectMatchesWithinWindow(spaceItems);
    ASSERT_FALSE(spaceItems.empty());
    EXPECT_GE(spaceItems[0].length, lzh::MinMatchLength);

    const Bytes start = RandomBytes(40, 8);
    const Bytes repeatedStart = Concat({start, RandomBytes(60, 9), Text("   "), start});
    const std::vector<Item> items = TraceItems(ExpectRoundTrip(GetParam(), repeatedStart).stream, repeatedStart.size());
    ExpectMatchesWithinWindow(items);
    EXPECT_TRUE(std::any_of(items.begin(), items.end(), [](const Item& item) {
        return item.position == 100 && item.length == 43 && item.distance == 103;
    }));
}

// Random inputs built from literals, runs and copies at random distances (some
// beyond the window), of random sizes, at random levels; fixed seeds.
TEST(PackProperty, RandomStructuredInputsRoundTrip) {
    std::mt19937 random(20261218);
    for (int round = 0; round < 60; ++round) {
        const std::size_t size = random() % 40000;
        Bytes input;
        while (input.size() < size) {
            const unsigned kind = random() % 4;
            const std::size_t length = 1 + random() % 80;
            if (kind == 0 || input.empty()) {
                for (std::size_t k = 0; k < length; ++k) input.push_back(static_cast<std::uint8_t>(random() % 6 + 'a'));
            } else if (kind == 1) {
                input.insert(input.end(), length, static_cast<std::uint8_t>(random()));
            } else {
                const std::size_t distance = 1 + random() % std::min<std::size_t>(input.size(), 4200);
                for (std::size_t k = 0; k < length; ++k) input.push_back(input[input.size() - distance]);
            }
        }
        input.resize(size);
        const int level = lzh::MinPackLevel + static_cast<int>(random() % lzh::MaxPackLevel);
        SCOPED_TRACE("round " + std::to_string(round) + ", level " + std::to_string(level));
        const PackResult packed = ExpectRoundTrip(level, input);
        ExpectMatchesWithinWindow(TraceItems(packed.stream, input.size()));
    }
}

// Several megabytes: the model's weights reach the rescale limit many times, and
// the window slides through its buffer again and again.
TEST(PackLongInput, SeveralMegabytesRoundTrip) {
    Bytes input;
    while (input.size() < 5'000'000) {
        for (const std::string& path : LicenseTexts()) {
            const Bytes text = ReadFile(path);
            input.insert(input.end(), text.begin(), text.end());
        }
        const Bytes noise = RandomBytes(50000, static_cast<std::uint32_t>(input.size()));
        input.insert(input.end(), noise.begin(), noise.end());
    }
    for (const int level : {lzh::MinPackLevel, lzh::DefaultPackLevel, lzh::MaxPackLevel}) {
        SCOPED_TRACE(level);
        ExpectRoundTrip(level, input);
    }
}

TEST(PackRatio, HigherLevelsAreSmallerOnRealText) {
    std::size_t greedy = 0, lazy = 0, optimal = 0;
    for (const std::string& path : LicenseTexts()) {
        const Bytes text = RealFile(path.c_str());
        greedy += Pack(lzh::MinPackLevel, text).stream.size();
        lazy += Pack(lzh::DefaultPackLevel, text).stream.size();
        optimal += Pack(lzh::MaxPackLevel, text).stream.size();
    }
    EXPECT_LT(lazy, greedy);
    EXPECT_LT(optimal, lazy);
}

TEST(PackLevel, OutsideTheRangeIsRefusedBeforeAnythingIsDone) {
    for (const int level : {lzh::MinPackLevel - 1, lzh::MaxPackLevel + 1}) {
        try {
            Pack(level, Text("abc"));
            ADD_FAILURE() << "level " << level << " accepted";
        } catch (const lzh::ElzhException& e) {
            EXPECT_EQ(e.Message(), "LZH : Pack level " + std::to_string(level) + " is not in 1..9 !");
        }
    }
}

const Bytes& StorageTestInput() {
    static const Bytes input = RandomBytes(100000, 5);
    return input;
}

int GetsOfOnePack() {
    RoutineFaults faults;
    Pack(lzh::DefaultPackLevel, StorageTestInput());
    const std::size_t gets = faults.CallsOf(Routine::GetMem).size();
    EXPECT_GT(gets, 0u);
    EXPECT_EQ(faults.CallsOf(Routine::FreeMem).size(), gets);
    return static_cast<int>(gets);
}

TEST(PackStorage, EveryFailedAllocationIsReportedBeforeSourceOrSinkIsCalled) {
    const int gets = GetsOfOnePack();
    for (int failing = 1; failing <= gets; ++failing) {
        SCOPED_TRACE(failing);
        RoutineFaults faults;
        faults.FailAt(Routine::GetMem, failing);
        try {
            Pack(lzh::DefaultPackLevel, StorageTestInput());
            ADD_FAILURE() << "no failure";
        } catch (const lzh::ElzhException& e) {
            EXPECT_EQ(e.Message(), NoMemory);
        }
        EXPECT_EQ(LastPack().sourceCalls, 0u);
        EXPECT_EQ(LastPack().sinkCalls, 0u);
        EXPECT_TRUE(faults.HeldBlocks().empty());
    }
}

// A failed release is reported with its own message after everything has been
// given back, and it takes the place of a failure that was already on its way.
TEST(PackStorage, EveryFailedReleaseIsReportedAfterAllIsGivenBack) {
    const int frees = GetsOfOnePack();
    for (const bool sinkFails : {false, true}) {
        for (int failing = 1; failing <= frees; ++failing) {
            SCOPED_TRACE(std::to_string(failing) + (sinkFails ? ", sink failing" : ""));
            RoutineFaults faults;
            faults.FailAt(Routine::FreeMem, failing);
            if (sinkFails) FailNextPackSink("disk full");
            try {
                Pack(lzh::DefaultPackLevel, StorageTestInput());
                ADD_FAILURE() << "no failure";
            } catch (const lzh::ElzhException& e) {
                EXPECT_EQ(e.Message(), FreeFailed);
            }
            EXPECT_EQ(faults.CallsOf(Routine::FreeMem).size(), faults.CallsOf(Routine::GetMem).size());
            EXPECT_TRUE(faults.HeldBlocks().empty());
        }
    }
}

TEST(PackStorage, SinkFailurePassesThroughUnchangedAfterRelease) {
    RoutineFaults faults;
    FailNextPackSink("disk full");
    try {
        Pack(lzh::DefaultPackLevel, StorageTestInput());
        ADD_FAILURE() << "no failure";
    } catch (const lzh::ElzhException& e) {
        ADD_FAILURE() << e.Message();
    } catch (const rtl::Exception& e) {
        EXPECT_EQ(e.Message(), "disk full");
    }
    EXPECT_EQ(LastPack().sinkCalls, 1u);
    EXPECT_TRUE(faults.HeldBlocks().empty());
}

// The working set is the same for a short input and a long one that the encoder
// never holds whole: the input streams through a generator, the stream into a
// counter, and the sizes of all blocks obtained are added up.
namespace generated {

std::uint64_t left;
std::uint64_t streamBytes;
std::mt19937 random;

void Source(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    const auto n = static_cast<std::uint16_t>(std::min<std::uint64_t>(requested, left));
    // Letters of a small alphabet: compressible, but not trivially.
    for (std::uint16_t k = 0; k < n; ++k) buffer[k] = static_cast<std::uint8_t>(" etaoinshr"[random() % 10]);
    left -= n;
    delivered = n;
}

void Sink(const std::uint8_t*, std::uint16_t count, std::uint16_t& accepted) {
    streamBytes += count;
    accepted = count;
}

// Packs `size` generated bytes; returns the bytes obtained meanwhile.
std::size_t StorageOfPacking(std::uint64_t size) {
    left = size;
    streamBytes = 0;
    random.seed(6);
    RoutineFaults faults;
    EXPECT_EQ(lzh::LZHPack(lzh::DefaultPackLevel, Source, Sink), size);
    EXPECT_GT(streamBytes, size / 4);
    EXPECT_LT(streamBytes, size);
    std::size_t obtained = 0;
    for (const test_support::RoutineCall& call : faults.CallsOf(Routine::GetMem)) obtained += call.size;
    return obtained;
}

}  // namespace generated

TEST(PackStorage, DoesNotGrowWithTheInput) {
    const std::size_t forShort = generated::StorageOfPacking(1000);
    const std::size_t forLong = generated::StorageOfPacking(std::uint64_t{16} << 20);
    EXPECT_EQ(forLong, forShort);
    EXPECT_LT(forLong, std::size_t{256} << 10);
}

}  // namespace
