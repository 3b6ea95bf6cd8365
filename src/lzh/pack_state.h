#pragma once
// Everything one LZHPack call works with besides the model: the input window, the
// output, the parse settings of its level and the optimal parser's scratch space.
// It is obtained as one block for the length of the call.

#include <cstdint>

#include "lzh/pack_prices.h"
#include "lzh/pack_window.h"
#include "lzh/pack_writer.h"

namespace lzh {

struct PackState;

// Codes the window's bytes from its position on, advancing the position: up to
// ParseLimit (an item may reach past it) or a little before it, and up to the end
// once the input has ended.
using ParseRoutine = void (*)(PackState& state);

// FindMatchLadder or FindTreeLadder: the optimal parser's match finder.
using LadderRoutine = int (*)(PackWindow& window, std::int32_t position, int maxLength, int maxChain,
                              int niceLength, Match* ladder);

struct PackSettings {
    ParseRoutine parse;
    int maxChain;    // chain links (tree: positions) followed per match search
    int niceLength;  // a match this long ends the search
    int lazyLength;  // lazy parsing: a match this long is taken without looking further
    LadderRoutine findLadder = nullptr;  // optimal parsing only
};

// The optimal parser prices a span of OptimalBlockSize + LookaheadSize bytes at
// a time with the prices the model has at the span's start, and codes the items
// that end within its first OptimalBlockSize bytes: the choices near that point
// see the bytes after it. Smaller blocks follow the adaptive code more closely.
inline constexpr int OptimalBlockSize = 2048;
inline constexpr int OptimalSpan = OptimalBlockSize + LookaheadSize;

struct OptimalScratch {
    std::uint32_t cost[OptimalSpan + 1];          // cheapest bits to reach each span offset
    std::uint16_t itemLength[OptimalSpan + 1];    // length of the item ending there, 1 for a literal
    std::uint16_t itemDistance[OptimalSpan + 1];
    std::uint16_t path[OptimalSpan + 1];          // the chosen item ends, from the span's end back
    Match ladder[LookaheadSize];
};

struct PackState {
    PackWindow window;
    BitWriter writer;
    PackSettings settings;
    SymbolPrices prices;
    OptimalScratch optimal;
};

void ParseGreedy(PackState& state);
void ParseLazy(PackState& state);
void ParseOptimal(PackState& state);

}  // namespace lzh
