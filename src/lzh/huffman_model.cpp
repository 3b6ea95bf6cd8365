#include "lzh/huffman_model.h"

#include <cstring>

#include "lzh/codec_tables.h"

namespace lzh {
namespace {

inline constexpr std::uint16_t SentinelWeight = 0xFFFF;

bool IsLeaf(int node) { return Children[node] >= NodeCount; }

// Points the parent entries of `node`'s children (or of its symbol, for a leaf)
// at `parent`.
void AdoptChildren(int node, int parent) {
    const int child = Children[node];
    Parents[child] = static_cast<std::int16_t>(parent);
    if (child < NodeCount) Parents[child + 1] = static_cast<std::int16_t>(parent);
}

// The highest index l > c such that every node c+1..l weighs less than `weight`.
// Weights are sorted, so this is the last node before the first one of at least
// `weight`; the sentinel above the root ends the search. A galloping search keeps
// the long runs of equal weights of a young model cheap.
int LastLighterThan(int c, std::uint16_t weight) {
    int lighter = c + 1;  // known to weigh less
    int step = 1;
    int heavier = lighter + 1;
    while (Weights[heavier] < weight) {
        lighter = heavier;
        step *= 2;
        heavier = lighter + step < NodeCount ? lighter + step : NodeCount;
    }
    while (heavier - lighter > 1) {
        const int middle = (lighter + heavier) / 2;
        if (Weights[middle] < weight) lighter = middle; else heavier = middle;
    }
    return lighter;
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
}

void UpdateHuffmanTree(std::int16_t symbol) {
    if (Weights[RootNode] == RescaleLimit) RebuildHuffmanTree();
    int c = Parents[NodeCount + symbol];
    do {
        const std::uint16_t k = ++Weights[c];
        if (Weights[c + 1] < k) {
            // Node c now outweighs its right neighbours: it trades places with the
            // last of them. Only the subtrees move; each position keeps its parent.
            const int l = LastLighterThan(c, k);
            Weights[c] = Weights[l];
            Weights[l] = k;
            const std::int16_t i = Children[c];
            const std::int16_t j = Children[l];
            Children[l] = i;
            Children[c] = j;
            AdoptChildren(l, l);
            AdoptChildren(c, c);
            c = l;
        }
        c = Parents[c];
    } while (c != 0);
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
    for (int n = 0; n < NodeCount; ++n) AdoptChildren(n, n);
}

}  // namespace lzh
