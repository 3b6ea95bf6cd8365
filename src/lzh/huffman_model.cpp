#include "lzh/huffman_model.h"

#include <bit>
#include <cstddef>
#include <cstring>

#include "lzh/code_prefixes.h"
#include "lzh/codec_tables.h"

namespace lzh {
namespace {

inline constexpr std::uint16_t SentinelWeight = 0xFFFF;

bool IsLeaf(int node) { return Children[node] >= NodeCount; }

// Points the parent entries of `node`'s children (or of its symbol, for a leaf)
// at `parent`. The second write goes to the first child's entry again when the
// child is a leaf, which has no second child; so no branch is needed.
void AdoptChildren(std::ptrdiff_t node, std::int16_t parent) {
    const std::ptrdiff_t child = Children[node];
    Parents[child] = parent;
    Parents[child + (child < NodeCount)] = parent;
}

// The highest index l > c such that every node c+1..l weighs `weight` - 1, that
// is, less than `weight`: the last node of the run of c's former weight, which
// starts at c+1. Weights are sorted, so the run ends before the first node of at
// least `weight`; the sentinel above the root ends it at the latest. Most runs
// are short: four weights behind c+1 are compared at once; a longer run of the
// young model's equal weights is galloped through.
std::ptrdiff_t LastLighterThan(std::ptrdiff_t c, std::uint16_t weight) {
    const std::uint16_t former = static_cast<std::uint16_t>(weight - 1);
    std::ptrdiff_t lighter = c + 1;  // known to weigh `former`
    if (lighter + 4 <= NodeCount) {
        std::uint64_t next4;
        std::memcpy(&next4, &Weights[lighter + 1], sizeof next4);
        // Lanes in memory order on a little-endian machine, the first in the low
        // 16 bits; a lane that differs from the former weight ends the run.
        const std::uint64_t differing = next4 ^ (former * std::uint64_t{0x0001000100010001});
        if (differing != 0) return lighter + std::countr_zero(differing) / 16;
        lighter += 4;
    }
    std::ptrdiff_t step = 1;
    std::ptrdiff_t heavier = lighter + 1;
    while (Weights[heavier] < weight) {
        lighter = heavier;
        step *= 2;
        heavier = lighter + step < NodeCount ? lighter + step : NodeCount;
    }
    while (heavier - lighter > 1) {
        const std::ptrdiff_t middle = (lighter + heavier) / 2;
        if (Weights[middle] < weight) lighter = middle; else heavier = middle;
    }
    return lighter;
}

// Node c has just grown to weight k and outweighs its right neighbour: it trades
// places with the last node of its former weight, l. Only the subtrees move; each
// position keeps its parent. Returns l, where c's subtree is now.
[[gnu::noinline]] std::ptrdiff_t ExchangeWithLastLighter(std::ptrdiff_t c, std::uint16_t k) {
    const std::ptrdiff_t l = LastLighterThan(c, k);
    Weights[c] = Weights[l];
    Weights[l] = k;
    const std::int16_t i = Children[c];
    Children[c] = Children[l];
    Children[l] = i;
    AdoptChildren(l, static_cast<std::int16_t>(l));
    AdoptChildren(c, static_cast<std::int16_t>(c));
    NoteExchange(c, l);
    return l;
}

}  // namespace

void InitHuffmanTree() {
    for (int s = 0; s < SymbolCount; ++s) {
        Weights[s] = 1;
        Children[s] = static_cast<std::int16_t>(NodeCount + s);
        Parents[NodeCount + s] = static_cast<std::int16_t>(s);
    }
    // Each internal node pairs the next two nodes that have no parent yet.
    for (int n = SymbolCount, j = 0; n < NodeCount; ++n, j += 2) {
        Weights[n] = static_cast<std::uint16_t>(Weights[j] + Weights[j + 1]);
        Children[n] = static_cast<std::int16_t>(j);
        Parents[j] = static_cast<std::int16_t>(n);
        Parents[j + 1] = static_cast<std::int16_t>(n);
    }
    Weights[NodeCount] = SentinelWeight;
    Parents[RootNode] = 0;
    ForgetCodePrefixes();
}

namespace {

// Every node from `c` up to the root grows by 1; where the order of weights would
// break, the node first trades places.
void GrowUpFrom(std::ptrdiff_t c) {
    do {
        const std::uint16_t k = ++Weights[c];
        if (Weights[c + 1] < k) c = ExchangeWithLastLighter(c, k);
        c = Parents[c];
    } while (c != 0);
}

}  // namespace

void UpdateHuffmanTree(std::int16_t symbol) {
    if (Weights[RootNode] == RescaleLimit) RebuildHuffmanTree();
    GrowUpFrom(Parents[NodeCount + symbol]);
}

void UpdateDecodedHuffmanTree(std::ptrdiff_t leaf, int depth) {
    if (Weights[RootNode] == RescaleLimit) {
        UpdateHuffmanTree(static_cast<std::int16_t>(Children[leaf] - NodeCount));  // the rebuild moves the leaf
        return;
    }
    // Until a node trades places, the path up is the one the code walked down, so
    // the code's length ends the climb. That test does not wait for the chain of
    // parent loads, as the test for the root does: the processor can go on with
    // the next code while the last weights of this one are still being raised.
    // After an exchange the path is another one, and the climb goes on by the
    // parents; no exchange reaches the root's place, which outweighs every other.
    std::ptrdiff_t c = leaf;
    for (int above = depth;; --above) {
        const std::uint16_t k = ++Weights[c];
        if (Weights[c + 1] < k) {
            GrowUpFrom(Parents[ExchangeWithLastLighter(c, k)]);
            return;
        }
        if (above == 0) return;
        c = Parents[c];
    }
}

void RebuildHuffmanTree() {
    // Gather the leaves at the bottom, in their order, with halved weights (rounded
    // up, so that no weight becomes 0).
    int j = 0;
    for (int n = 0; n < NodeCount; ++n) {
        if (IsLeaf(n)) {
            Weights[j] = static_cast<std::uint16_t>((Weights[n] + 1) / 2);
            Children[j] = Children[n];
            ++j;
        }
    }
    // Pair them again; each new node goes after every node of the same weight.
    for (int n = SymbolCount, i = 0; n < NodeCount; ++n, i += 2) {
        const std::uint16_t f = static_cast<std::uint16_t>(Weights[i] + Weights[i + 1]);
        int k = n - 1;
        while (f < Weights[k]) --k;
        ++k;
        const std::size_t moved = static_cast<std::size_t>(n - k);
        std::memmove(&Weights[k + 1], &Weights[k], moved * sizeof(Weights[0]));
        std::memmove(&Children[k + 1], &Children[k], moved * sizeof(Children[0]));
        Weights[k] = f;
        Children[k] = static_cast<std::int16_t>(i);
    }
    for (int n = 0; n < NodeCount; ++n) AdoptChildren(n, static_cast<std::int16_t>(n));
    ForgetCodePrefixes();
}

}  // namespace lzh
