#pragma once
// What items cost in bits, for the parsers that weigh matches against literals.
//
// A symbol costs its current code length, the depth of its leaf in the adaptive
// model. The model changes with every symbol, so a snapshot is only an estimate
// for the next stretch of input; parsers take a fresh one per block.

#include <cstdint>

#include "lzh/format.h"
#include "lzh/huffman_model.h"

namespace lzh {

struct SymbolPrices {
    std::uint8_t bits[SymbolCount];  // code length of each symbol
};

// Takes the code lengths from the model as it stands.
void ReadSymbolPrices(SymbolPrices& prices);

inline int LiteralPrice(const SymbolPrices& prices, std::uint8_t byte) { return prices.bits[byte]; }

inline int LengthPrice(const SymbolPrices& prices, int length) {
    return prices.bits[SymbolOfMatchLength(length)];
}

// A distance's cost does not depend on the model: its prefix code word and 6 bits.
inline int DistancePrice(int distance) { return PrefixCodeLength((distance - 1) >> 6) + 6; }

}  // namespace lzh
