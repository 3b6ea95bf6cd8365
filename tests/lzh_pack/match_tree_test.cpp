// The tree match finder of the smallest level against a search of the whole
// window: at every position, for every length, the nearest match of at least that
// length, also across the window's slides, for positions asked again with a
// shorter limit, and into the initial spaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "lzh/format.h"
#include "lzh/pack.h"
#include "lzh/pack_window.h"
#include "round_trip.h"

namespace {

using lzh::Match;

// The input the window reads, one fill at a time.
const Bytes* input = nullptr;
std::size_t inputRead = 0;

void Source(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    const std::size_t count = std::min<std::size_t>(requested, input->size() - inputRead);
    std::memcpy(buffer, input->data() + inputRead, count);
    inputRead += count;
    delivered = static_cast<std::uint16_t>(count);
}

// Every match longer than all nearer ones, up to `maxLength`, by comparing the
// position with every one the window reaches, nearest first.
std::vector<Match> LadderBySearch(const lzh::PackWindow& window, std::int32_t position, int maxLength) {
    std::vector<Match> ladder;
    int best = lzh::MinMatchLength - 1;
    const std::int32_t reach = std::min<std::int32_t>(lzh::RingSize, position);
    for (std::int32_t distance = 1; distance <= reach && best < maxLength; ++distance) {
        const std::uint8_t* const here = window.bytes + position;
        const std::uint8_t* const there = here - distance;
        int length = 0;
        while (length < maxLength && there[length] == here[length]) ++length;
        if (length > best) {
            best = length;
            ladder.push_back(Match{length, static_cast<int>(distance)});
        }
    }
    return ladder;
}

std::vector<Match> LadderByTree(lzh::PackWindow& window, std::int32_t position, int maxLength) {
    Match ladder[lzh::LookaheadSize];
    const int count = lzh::FindTreeLadder(window, position, maxLength, 1 << 20, lzh::LookaheadSize, ladder);
    return {ladder, ladder + count};
}

std::string Describe(const std::vector<Match>& ladder) {
    std::string text;
    for (const Match& m : ladder) {
        text += ' ';
        text += std::to_string(m.length);
        text += '@';
        text += std::to_string(m.distance);
    }
    return text.empty() ? " none" : text;
}

struct TreeCase {
    const char* name;
    Bytes bytes;
    int checkEvery;  // positions compared with the search; the others are only asked
};

Bytes Random(std::size_t count, unsigned alphabet, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes(count);
    for (auto& b : bytes) b = static_cast<std::uint8_t>('a' + random() % alphabet);
    return bytes;
}

// Copies from random distances up to just past the window, with random edits.
Bytes Repeats(std::size_t count, std::uint32_t seed) {
    std::mt19937 random(seed);
    Bytes bytes = Random(64, 26, seed);
    while (bytes.size() < count) {
        const std::size_t distance = 1 + random() % std::min<std::size_t>(bytes.size(), lzh::RingSize + 8);
        const std::size_t length = 1 + random() % 90;
        for (std::size_t k = 0; k < length; ++k) bytes.push_back(bytes[bytes.size() - distance]);
        bytes.push_back(static_cast<std::uint8_t>(random()));
    }
    bytes.resize(count);
    return bytes;
}

// Records of a fixed head and a tail of few letters: a position in the head often
// matches the record before it at full length and takes its place in the tree,
// while the older records below it still hold the longest matches of later tails.
Bytes Records(std::size_t count, std::uint32_t seed) {
    const Bytes head = Random(50, 256, seed);
    Bytes bytes;
    for (std::uint32_t record = 0; bytes.size() < count; ++record) {
        bytes.insert(bytes.end(), head.begin(), head.end());
        const Bytes tail = Random(40, 3, seed + record);
        bytes.insert(bytes.end(), tail.begin(), tail.end());
    }
    bytes.resize(count);
    return bytes;
}

// The same 4096 bytes again and again: every match lies exactly the whole window back.
Bytes WholeWindowPeriod(std::size_t count) {
    const Bytes period = Random(lzh::RingSize, 256, 7);
    Bytes bytes;
    while (bytes.size() < count) bytes.insert(bytes.end(), period.begin(), period.end());
    bytes.resize(count);
    return bytes;
}

std::vector<TreeCase> TreeCases() {
    std::vector<TreeCase> cases;
    cases.push_back({"random_bytes", Random(20000, 256, 1), 1});
    cases.push_back({"two_letters", Random(20000, 2, 2), 1});  // deep trees, many long matches
    cases.push_back({"four_letters", Random(20000, 4, 3), 1});
    cases.push_back({"one_byte_run", Bytes(9000, 'x'), 1});
    cases.push_back({"spaces_then_text", [] {
                         Bytes b(300, ' ');
                         const Bytes text = Random(3000, 5, 4);
                         b.insert(b.end(), text.begin(), text.end());
                         return b;
                     }(),
                     1});
    cases.push_back({"repeats", Repeats(30000, 5), 1});
    cases.push_back({"records", Records(30000, 8), 1});
    cases.push_back({"whole_window_period", WholeWindowPeriod(20000), 1});
    cases.push_back({"repeats_across_slides", Repeats(300000, 6), 29});  // the window slides several times
    return cases;
}

class TreeLadder : public ::testing::TestWithParam<TreeCase> {};

TEST_P(TreeLadder, IsTheNearestMatchOfEveryLength) {
    const TreeCase& c = GetParam();
    input = &c.bytes;
    inputRead = 0;
    auto window = std::make_unique<lzh::PackWindow>();
    lzh::StartPackWindow(*window);
    std::mt19937 random(11);
    for (std::uint64_t coded = 0; coded < c.bytes.size(); ++coded) {
        lzh::FillPackWindow(*window, Source);
        const std::int32_t position = window->position;
        const int limit = lzh::MatchLengthLimit(*window, position, window->end);
        const bool checked = coded % static_cast<std::uint64_t>(c.checkEvery) == 0;
        const std::vector<Match> found = LadderByTree(*window, position, limit);
        if (checked) {
            const std::vector<Match> expected = LadderBySearch(*window, position, limit);
            ASSERT_EQ(Describe(found), Describe(expected)) << "input byte " << coded;
        }
        // A parser starting its next span asks again for a position it has passed,
        // with a shorter limit.
        if (checked && coded > 130 && random() % 8 == 0) {
            const std::int32_t again = position - static_cast<std::int32_t>(random() % (2 * lzh::LookaheadSize));
            const int shorter = static_cast<int>(random() % (lzh::LookaheadSize + 1));
            ASSERT_EQ(Describe(LadderByTree(*window, again, shorter)), Describe(LadderBySearch(*window, again, shorter)))
                << "asked again at input byte " << coded - static_cast<std::uint64_t>(position - again);
        }
        ++window->position;
    }
}

INSTANTIATE_TEST_SUITE_P(Inputs, TreeLadder, ::testing::ValuesIn(TreeCases()),
                         [](const ::testing::TestParamInfo<TreeCase>& param) { return std::string(param.param.name); });

// The level that uses the tree packs every case above to a stream that decodes
// back to it.
TEST_P(TreeLadder, LevelNineRoundTrips) {
    const PackResult packed = Pack(lzh::MaxPackLevel, GetParam().bytes);
    EXPECT_EQ(Unpack(packed.stream, GetParam().bytes.size()), GetParam().bytes);
}

}  // namespace
