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

// Codes the window's bytes from its position up to ParseLimit (an item may
// reach past it), advancing the position.
using ParseRoutine = void (*)(PackState& state);

struct PackSettings {
    ParseRoutine parse;
    int maxChain;    // chain links followed per match search
    int niceLength;  // a match this long ends the search and is taken as it is
};

// The optimal parser chooses items block by block with the prices taken at the
// block's start; smaller blocks follow the adaptive code more closely.
inline constexpr int OptimalBlockSize = 2048;

struct OptimalScratch {
    std::uint32_t cost[OptimalBlockSize + 1];       // cheapest bits to reach each block offset
    std::uint16_t itemLength[OptimalBlockSize + 1];  // length of the item ending there, 1 for a literal
    std::uint16_t itemDistance[OptimalBlockSize + 1];
    std::uint16_t path[OptimalBlockSize + 1];        // the chosen item ends, from the block's end back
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
