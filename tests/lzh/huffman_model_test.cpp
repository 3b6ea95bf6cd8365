// The adaptive model: the codes of the fresh tree, updates and the rebuild at the
// weight limit worked out by hand, and through long random use the leaf weights
// each update and rebuild must leave, the tree's invariants, and the decoder's
// update of a walked code against the update.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "lzh/codec_tables.h"
#include "lzh/huffman_model.h"

namespace {

using namespace lzh;

class HuffmanModel : public ::testing::Test {
protected:
    void SetUp() override {
        AllocateCodecTables();
        InitHuffmanTree();
    }
    void TearDown() override { ReleaseCodecTables(); }
};

// The symbol's code, root first: 1 where the path takes a second child.
std::string CodeOf(int symbol) {
    std::string reversed;
    for (int node = Parents[NodeCount + symbol]; node != RootNode; node = Parents[node])
        reversed += node == Children[Parents[node]] + 1 ? '1' : '0';
    return {reversed.rbegin(), reversed.rend()};
}

int LeafWeight(int symbol) { return Weights[Parents[NodeCount + symbol]]; }

void ExpectConsistentTree() {
    int leafSum = 0;
    for (int n = 0; n < NodeCount; ++n) {
        if (n + 1 < NodeCount) {
            ASSERT_LE(Weights[n], Weights[n + 1]) << "node " << n;
        }
        const int child = Children[n];
        if (child >= NodeCount) {
            ASSERT_EQ(Parents[child], n);
            ASSERT_GE(Weights[n], 1);
            leafSum += Weights[n];
        } else {
            ASSERT_LT(child + 1, n);
            ASSERT_EQ(Parents[child], n);
            ASSERT_EQ(Parents[child + 1], n);
            ASSERT_EQ(Weights[n], Weights[child] + Weights[child + 1]);
        }
    }
    ASSERT_EQ(Weights[RootNode], leafSum);
    ASSERT_LE(leafSum, RescaleLimit);
    ASSERT_EQ(Parents[RootNode], 0);
    ASSERT_EQ(Weights[NodeCount], 0xFFFF);
}

// Walking down from the root reaches every node exactly once and every symbol at
// exactly one leaf, by the path CodeOf finds walking up; so the codes form a
// complete prefix code (their Kraft sum is 1).
void ExpectCompletePrefixCode() {
    std::vector<int> visits(NodeCount, 0);
    std::vector<int> symbolSeen(SymbolCount, 0);
    double kraftSum = 0;
    std::vector<std::pair<int, std::string>> pending = {{RootNode, ""}};
    while (!pending.empty()) {
        const auto [node, code] = pending.back();
        pending.pop_back();
        ASSERT_EQ(++visits[static_cast<std::size_t>(node)], 1) << "node " << node << " reached twice";
        const int child = Children[node];
        if (child >= NodeCount) {
            const int symbol = child - NodeCount;
            ASSERT_LT(symbol, SymbolCount);
            ++symbolSeen[static_cast<std::size_t>(symbol)];
            ASSERT_EQ(CodeOf(symbol), code) << "symbol " << symbol;
            kraftSum += std::ldexp(1.0, -static_cast<int>(code.size()));
        } else {
            pending.push_back({child, code + '0'});
            pending.push_back({child + 1, code + '1'});
        }
    }
    EXPECT_EQ(std::count(visits.begin(), visits.end(), 1), NodeCount);
    EXPECT_EQ(std::count(symbolSeen.begin(), symbolSeen.end(), 1), SymbolCount);
    EXPECT_EQ(kraftSum, 1.0);
}

TEST_F(HuffmanModel, FreshTreeHasTheKnownCodes) {
    EXPECT_EQ(Weights[RootNode], 314);
    EXPECT_EQ(CodeOf(0), "110001100");
    EXPECT_EQ(CodeOf(115), "111111111");
    EXPECT_EQ(CodeOf(116), "00000000");
    EXPECT_EQ(CodeOf(255), "10001011");
    EXPECT_EQ(CodeOf(256), "10001100");
    EXPECT_EQ(CodeOf(313), "11000101");
    for (int s = 0; s < SymbolCount; ++s) EXPECT_EQ(CodeOf(s).size(), s < 116 ? 9u : 8u) << s;
    ExpectConsistentTree();
    ExpectCompletePrefixCode();
}

TEST_F(HuffmanModel, RootAtTheLimitRebuildsBeforeTheNextUpdate) {
    for (int i = 0; i < 32454; ++i) UpdateHuffmanTree(65);
    EXPECT_EQ(LeafWeight(65), 32455);
    EXPECT_EQ(Weights[RootNode], 0x8000);  // reached, but not yet rebuilt

    UpdateHuffmanTree(66);
    EXPECT_EQ(LeafWeight(65), 16228);
    EXPECT_EQ(LeafWeight(66), 2);
    for (int s = 0; s < SymbolCount; ++s)
        if (s != 65 && s != 66) {
            ASSERT_EQ(LeafWeight(s), 1) << s;
        }
    EXPECT_EQ(Weights[RootNode], 16542);
    EXPECT_EQ(CodeOf(65), "1");
    EXPECT_EQ(CodeOf(66), "011000110");
    ExpectConsistentTree();
    ExpectCompletePrefixCode();
}

TEST_F(HuffmanModel, LeafThatStaysInOrderIsNotMoved) {
    // Leaf 313 weighs 1 and its right neighbour, the first internal node, 2: raised
    // to 2 it is still in order, so it keeps its place; only weights above it grow.
    UpdateHuffmanTree(313);
    EXPECT_EQ(Parents[NodeCount + 313], 313);
    EXPECT_EQ(Weights[313], 2);
    EXPECT_EQ(Weights[RootNode], 315);
    ExpectConsistentTree();
}

TEST_F(HuffmanModel, UpdateMovesALeafPastEveryNodeOfItsFormerWeight) {
    // Leaf 0 (node 0) rises to 2, above nodes 1..313, which all weigh 1: it trades
    // places with the last of them, node 313, so that symbols 0 and 313 swap codes
    // and nothing else changes.
    std::vector<std::string> fresh;
    for (int s = 0; s < SymbolCount; ++s) fresh.push_back(CodeOf(s));
    UpdateHuffmanTree(0);
    EXPECT_EQ(Parents[NodeCount + 0], 313);
    EXPECT_EQ(Parents[NodeCount + 313], 0);
    EXPECT_EQ(CodeOf(0), "11000101");
    EXPECT_EQ(CodeOf(313), "110001100");
    for (int s = 1; s < 313; ++s) ASSERT_EQ(CodeOf(s), fresh[static_cast<std::size_t>(s)]) << s;
    EXPECT_EQ(Weights[RootNode], 315);
    ExpectConsistentTree();

    // At 3 it outweighs the internal nodes 314..469 of weight 2 (470, on its own
    // path, already weighs 3): it takes node 469, and the pair below 469, symbols
    // 310 and 311, moves down to node 313 and one level deeper.
    UpdateHuffmanTree(0);
    EXPECT_EQ(Parents[NodeCount + 0], 469);
    EXPECT_EQ(CodeOf(0), "1100001");
    EXPECT_EQ(fresh[310], "11000010");
    EXPECT_EQ(CodeOf(310), "110001010");
    EXPECT_EQ(CodeOf(311), "110001011");
    EXPECT_EQ(Weights[313], 2);
    EXPECT_EQ(Weights[RootNode], 316);
    ExpectConsistentTree();
}

std::vector<int> LeafWeights() {
    std::vector<int> weights;
    for (int s = 0; s < SymbolCount; ++s) weights.push_back(LeafWeight(s));
    return weights;
}

// Each update adds exactly one to the updated symbol's leaf; an update that finds
// the root at the limit first halves every leaf, rounding up. Whatever the
// exchanges did, the tree stays ordered, consistent and a complete prefix code.
TEST_F(HuffmanModel, LongRandomUseKeepsTheWeightsAndTheInvariants) {
    std::mt19937 random(20261218);
    // Skewed symbols, so that weights spread, runs of equal weights vary and the
    // root passes the limit several times (about every 16,000 updates).
    std::geometric_distribution<int> skewed(0.02);
    int rebuilds = 0;
    for (int i = 0; i < 120000; ++i) {
        const int symbol = std::min(skewed(random), SymbolCount - 1);
        std::vector<int> expected = LeafWeights();
        if (Weights[RootNode] == RescaleLimit) {
            for (int& weight : expected) weight = (weight + 1) / 2;
            ++rebuilds;
        }
        ++expected[static_cast<std::size_t>(symbol)];
        UpdateHuffmanTree(static_cast<std::int16_t>(symbol));
        ASSERT_EQ(LeafWeights(), expected) << "after update " << i << " of symbol " << symbol;
        if (i % 997 == 0) {
            ASSERT_NO_FATAL_FAILURE(ExpectConsistentTree()) << "after update " << i;
            ASSERT_NO_FATAL_FAILURE(ExpectCompletePrefixCode()) << "after update " << i;
        }
    }
    EXPECT_GE(rebuilds, 5);
    ExpectConsistentTree();
    ExpectCompletePrefixCode();
}

// The three arrays, to compare two models or to put one back.
struct ModelArrays {
    std::vector<std::uint16_t> weights;
    std::vector<std::int16_t> children;
    std::vector<std::int16_t> parents;

    static ModelArrays Current() {
        return {{Weights, Weights + NodeCount + 1},
                {Children, Children + NodeCount},
                {Parents, Parents + NodeCount + SymbolCount}};
    }
    void Restore() const {
        std::copy(weights.begin(), weights.end(), Weights);
        std::copy(children.begin(), children.end(), Children);
        std::copy(parents.begin(), parents.end(), Parents);
    }
    bool operator==(const ModelArrays&) const = default;
};

// The decoder's update, told the leaf and the length of the code it has just
// walked, must leave exactly the model that UpdateHuffmanTree leaves: also where
// exchanges move the path, at any depth, and where the root at the limit makes
// it rebuild first.
TEST_F(HuffmanModel, DecodersUpdateLeavesTheSameModelAsTheUpdate) {
    std::mt19937 random(18122026);
    std::geometric_distribution<int> skewed(0.02);
    int rebuilds = 0;
    for (int i = 0; i < 60000; ++i) {
        const int symbol = std::min(skewed(random), SymbolCount - 1);
        const ModelArrays before = ModelArrays::Current();
        if (Weights[RootNode] == RescaleLimit) ++rebuilds;
        UpdateHuffmanTree(static_cast<std::int16_t>(symbol));
        const ModelArrays expected = ModelArrays::Current();

        before.Restore();
        const int depth = static_cast<int>(CodeOf(symbol).size());
        UpdateDecodedHuffmanTree(Parents[NodeCount + symbol], depth);
        ASSERT_TRUE(ModelArrays::Current() == expected) << "update " << i << " of symbol " << symbol;
    }
    EXPECT_GE(rebuilds, 2);
}

}  // namespace
