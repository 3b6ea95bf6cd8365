// The adaptive model: the codes of the fresh tree, the weight limit and the
// rebuild it triggers, and the tree's invariants through long random use, checked
// against a plain restatement of the update with a linear partner search.
#include <gtest/gtest.h>

#include <algorithm>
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

// The update as a literal walk: advance while lighter, then step back.
struct ReferenceModel {
    std::vector<std::uint16_t> weights;
    std::vector<std::int16_t> children, parents;

    ReferenceModel()
        : weights(Weights, Weights + NodeCount + 1),
          children(Children, Children + NodeCount),
          parents(Parents, Parents + NodeCount + SymbolCount) {}

    void Rebuild() {
        int j = 0;
        for (int n = 0; n < NodeCount; ++n)
            if (children[n] >= NodeCount) {
                weights[j] = static_cast<std::uint16_t>((weights[n] + 1) / 2);
                children[j] = children[n];
                ++j;
            }
        for (int n = SymbolCount, i = 0; n < NodeCount; ++n, i += 2) {
            const auto f = static_cast<std::uint16_t>(weights[i] + weights[i + 1]);
            int k = n - 1;
            while (f < weights[k]) --k;
            ++k;
            for (int m = n; m > k; --m) weights[m] = weights[m - 1], children[m] = children[m - 1];
            weights[k] = f;
            children[k] = static_cast<std::int16_t>(i);
        }
        for (int n = 0; n < NodeCount; ++n) {
            const int c = children[n];
            parents[c] = static_cast<std::int16_t>(n);
            if (c < NodeCount) parents[c + 1] = static_cast<std::int16_t>(n);
        }
    }

    void Update(int symbol) {
        if (weights[RootNode] == RescaleLimit) Rebuild();
        int c = parents[NodeCount + symbol];
        do {
            const auto k = ++weights[c];
            if (weights[c + 1] < k) {
                int l = c + 1;
                while (weights[l] < k) ++l;
                --l;
                weights[c] = weights[l];
                weights[l] = k;
                const int i = children[c];
                parents[i] = static_cast<std::int16_t>(l);
                if (i < NodeCount) parents[i + 1] = static_cast<std::int16_t>(l);
                const int j = children[l];
                children[l] = static_cast<std::int16_t>(i);
                parents[j] = static_cast<std::int16_t>(c);
                if (j < NodeCount) parents[j + 1] = static_cast<std::int16_t>(c);
                children[c] = static_cast<std::int16_t>(j);
                c = l;
            }
            c = parents[c];
        } while (c != 0);
    }
};

TEST_F(HuffmanModel, LongRandomUseMatchesTheLiteralUpdateAndKeepsTheInvariants) {
    ReferenceModel reference;
    std::mt19937 random(20261218);
    // Skewed symbols, so that weights spread, runs of equal weights vary and the
    // root passes the limit several times (about every 16,000 updates).
    std::geometric_distribution<int> skewed(0.02);
    for (int i = 0; i < 120000; ++i) {
        const int symbol = std::min(skewed(random), SymbolCount - 1);
        UpdateHuffmanTree(static_cast<std::int16_t>(symbol));
        reference.Update(symbol);
        if (i % 4999 == 0) {
            ASSERT_NO_FATAL_FAILURE(ExpectConsistentTree()) << "after update " << i;
        }
    }
    EXPECT_TRUE(std::equal(reference.weights.begin(), reference.weights.end(), Weights));
    EXPECT_TRUE(std::equal(reference.children.begin(), reference.children.end(), Children));
    EXPECT_TRUE(std::equal(reference.parents.begin(), reference.parents.end(), Parents));
}

}  // namespace
