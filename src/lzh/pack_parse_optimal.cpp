// The optimal parser: per block, the sequence of items with the fewest bits at the
// prices the model has at the block's start.
#include <algorithm>
#include <limits>

#include "lzh/pack_state.h"

namespace lzh {
namespace {

void Relax(OptimalScratch& scratch, int offset, std::uint32_t cost, int length, int distance) {
    if (cost < scratch.cost[offset]) {
        scratch.cost[offset] = cost;
        scratch.itemLength[offset] = static_cast<std::uint16_t>(length);
        scratch.itemDistance[offset] = static_cast<std::uint16_t>(distance);
    }
}

// Prices every way into each offset of the block, from the front: a literal, and
// for each match length the nearest match of that length, whose distance is the
// cheapest. Matches end within the block, so the block's end is reached exactly.
void PriceBlock(PackState& state, std::int32_t start, int blockLength) {
    PackWindow& window = state.window;
    OptimalScratch& scratch = state.optimal;
    const SymbolPrices& prices = state.prices;
    scratch.cost[0] = 0;
    std::fill(scratch.cost + 1, scratch.cost + blockLength + 1, std::numeric_limits<std::uint32_t>::max());
    for (int offset = 0; offset < blockLength; ++offset) {
        const std::int32_t position = start + offset;
        const std::uint32_t here = scratch.cost[offset];
        Relax(scratch, offset + 1, here + LiteralPrice(prices, window.bytes[position]), 1, 0);
        const int rungs = FindMatchLadder(window, position, MatchLengthLimit(window, position, start + blockLength),
                                          state.settings.maxChain, state.settings.niceLength, scratch.ladder);
        int length = MinMatchLength;
        for (int rung = 0; rung < rungs; ++rung) {
            const Match match = scratch.ladder[rung];
            const std::uint32_t distanceCost = here + DistancePrice(match.distance);
            for (; length <= match.length; ++length)
                Relax(scratch, offset + length, distanceCost + LengthPrice(prices, length), length, match.distance);
        }
    }
}

// Follows the cheapest items back from the block's end and codes them in order.
void WriteBlock(PackState& state, std::int32_t start, int blockLength) {
    OptimalScratch& scratch = state.optimal;
    int items = 0;
    for (int end = blockLength; end > 0; end -= scratch.itemLength[end])
        scratch.path[items++] = static_cast<std::uint16_t>(end);
    while (items > 0) {
        const int end = scratch.path[--items];
        const int length = scratch.itemLength[end];
        if (length == 1) {
            WriteLiteral(state.writer, state.window.bytes[start + end - 1]);
        } else {
            WriteMatch(state.writer, length, scratch.itemDistance[end]);
        }
    }
}

}  // namespace

void ParseOptimal(PackState& state) {
    PackWindow& window = state.window;
    const std::int32_t limit = ParseLimit(window);
    while (window.position < limit) {
        const std::int32_t start = window.position;
        const int blockLength = static_cast<int>(std::min<std::int32_t>(OptimalBlockSize, limit - start));
        ReadSymbolPrices(state.prices);
        PriceBlock(state, start, blockLength);
        WriteBlock(state, start, blockLength);
        window.position = start + blockLength;
    }
}

}  // namespace lzh
