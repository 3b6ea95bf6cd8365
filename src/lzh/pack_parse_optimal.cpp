// The optimal parser: per span, the sequence of items with the fewest bits at the
// prices the model has at the span's start.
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

// Prices every way into each offset of the span, from the front: a literal, and
// for each match length the nearest match of that length, whose distance is the
// cheapest. Matches end within the span, so its end is reached exactly.
void PriceSpan(PackState& state, std::int32_t start, int span) {
    PackWindow& window = state.window;
    OptimalScratch& scratch = state.optimal;
    const SymbolPrices& prices = state.prices;
    scratch.cost[0] = 0;
    std::fill(scratch.cost + 1, scratch.cost + span + 1, std::numeric_limits<std::uint32_t>::max());
    for (int offset = 0; offset < span; ++offset) {
        const std::int32_t position = start + offset;
        const std::uint32_t here = scratch.cost[offset];
        Relax(scratch, offset + 1, here + LiteralPrice(prices, window.bytes[position]), 1, 0);
        const int rungs = state.settings.findLadder(window, position, MatchLengthLimit(window, position, start + span),
                                                       state.settings.maxChain, state.settings.niceLength,
                                                       scratch.ladder);
        int length = MinMatchLength;
        for (int rung = 0; rung < rungs; ++rung) {
            const Match match = scratch.ladder[rung];
            const std::uint32_t distanceCost = here + DistancePrice(match.distance);
            for (; length <= match.length; ++length)
                Relax(scratch, offset + length, distanceCost + LengthPrice(prices, length), length, match.distance);
        }
    }
}

// Follows the cheapest items back from the span's end and codes, in order, those
// that end by `commit`. Returns the offset after the last one coded.
int WriteItems(PackState& state, std::int32_t start, int span, int commit) {
    OptimalScratch& scratch = state.optimal;
    int items = 0;
    for (int end = span; end > 0; end -= scratch.itemLength[end]) scratch.path[items++] = static_cast<std::uint16_t>(end);
    int coded = 0;
    while (items > 0 && scratch.path[items - 1] <= commit) {
        const int end = scratch.path[--items];
        const int length = scratch.itemLength[end];
        if (length == 1) {
            WriteLiteral(state.writer, state.window.bytes[start + end - 1]);
        } else {
            WriteMatch(state.writer, length, scratch.itemDistance[end]);
        }
        coded = end;
    }
    return coded;
}

}  // namespace

// Before the input has ended, a span needs room for a full match beyond its
// committed part; with less left, the parser waits for the next fill. The last
// span of the input is coded whole.
void ParseOptimal(PackState& state) {
    PackWindow& window = state.window;
    for (;;) {
        const std::int32_t start = window.position;
        const std::int32_t left = ParseLimit(window) - start;
        if (left <= 0 || (!window.inputEnded && left < 2 * LookaheadSize)) return;
        const int span = static_cast<int>(std::min<std::int32_t>(OptimalSpan, left));
        const int commit = window.inputEnded && span == left ? span : span - LookaheadSize;
        ReadSymbolPrices(state.prices);
        PriceSpan(state, start, span);
        window.position = start + WriteItems(state, start, span, commit);
    }
}

}  // namespace lzh
