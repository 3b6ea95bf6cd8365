// The decoder's table of the code's top levels against the tree it stands for:
// through long use of the model, with exchanges at every depth and rebuilds at the
// weight limit, every entry must name the position that walking its bits from the
// root reaches, whether the table is asked for after every update, as the decoder
// does, or only now and then, so that changes pile up between two questions.
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "lzh/code_prefixes.h"
#include "lzh/codec_tables.h"
#include "lzh/huffman_model.h"

namespace {

using namespace lzh;

// Walks `prefix`, PrefixBits bits long, from the root, stopping at a leaf.
PrefixStep WalkFromRoot(unsigned prefix) {
    int position = RootNode;
    int bits = 0;
    while (bits < PrefixBits && Children[position] < NodeCount) {
        position = Children[position] + static_cast<int>((prefix >> (PrefixBits - 1 - bits)) & 1);
        ++bits;
    }
    return {static_cast<std::int16_t>(position), static_cast<std::uint8_t>(bits)};
}

class CodePrefixTable : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        AllocateCodecTables();
        InitHuffmanTree();
    }
    void TearDown() override { ReleaseCodecTables(); }
};

TEST_P(CodePrefixTable, FollowsTheTreeThroughUpdatesAndRebuilds) {
    const int askEvery = GetParam();
    std::mt19937 random(7);
    // A few favoured symbols, a different few every 2000 updates: the heavy nodes
    // near the root trade places, not only the light ones near the leaves.
    std::geometric_distribution<int> skewed(0.1);
    int rebuilds = 0;
    for (int update = 1; update <= 120000; ++update) {
        if (Weights[RootNode] == RescaleLimit) ++rebuilds;
        const int favoured = update / 2000 * 97;
        UpdateHuffmanTree(static_cast<std::int16_t>((favoured + skewed(random)) % SymbolCount));
        if (update % askEvery != 0) continue;
        const PrefixStep* const table = CodePrefixes();
        for (unsigned prefix = 0; prefix < (1u << PrefixBits); ++prefix) {
            const PrefixStep expected = WalkFromRoot(prefix);
            ASSERT_EQ(table[prefix].position, expected.position) << "update " << update << ", prefix " << prefix;
            ASSERT_EQ(table[prefix].bits, expected.bits) << "update " << update << ", prefix " << prefix;
        }
    }
    EXPECT_GE(rebuilds, 3);
}

INSTANTIATE_TEST_SUITE_P(AskedEvery, CodePrefixTable, ::testing::Values(1, 7, 500));

// One symbol at a time used so often that its leaf climbs to a child of the
// root, then the next one: exchanges with the root's children, which the spread
// use above never reaches. The table must follow each of them.
TEST_F(CodePrefixTable, FollowsLeavesThatClimbToTheRootsChildren) {
    int changes = 0;  // of the leaves one bit below the root
    std::set<std::int16_t> leavesBelowRoot;
    for (int update = 1; update <= 40000; ++update) {
        UpdateHuffmanTree(static_cast<std::int16_t>(update / 2500 * 31 % SymbolCount));
        const PrefixStep* const table = CodePrefixes();
        std::set<std::int16_t> now;
        for (unsigned prefix = 0; prefix < (1u << PrefixBits); ++prefix) {
            const PrefixStep expected = WalkFromRoot(prefix);
            ASSERT_EQ(table[prefix].position, expected.position) << "update " << update << ", prefix " << prefix;
            ASSERT_EQ(table[prefix].bits, expected.bits) << "update " << update << ", prefix " << prefix;
            if (expected.bits == 1) now.insert(expected.position);
        }
        if (now != leavesBelowRoot && !now.empty()) ++changes;
        leavesBelowRoot = now;
    }
    EXPECT_GE(changes, 2) << "too few leaves reached the root's children to show anything";
}

// A fresh model forgets the table of the last one.
TEST_F(CodePrefixTable, IsBuiltAnewForAFreshModel) {
    for (int update = 0; update < 3000; ++update) UpdateHuffmanTree(static_cast<std::int16_t>(update % 3));
    static_cast<void>(CodePrefixes());
    InitHuffmanTree();
    const PrefixStep* const table = CodePrefixes();
    for (unsigned prefix = 0; prefix < (1u << PrefixBits); ++prefix)
        ASSERT_EQ(table[prefix].position, WalkFromRoot(prefix).position) << "prefix " << prefix;
}

}  // namespace
