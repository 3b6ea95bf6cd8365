#pragma once
// The top levels of the adaptive code (huffman_model.h) as a lookup table, so that
// the decoder walks them in one step instead of one bit at a time: for every value
// of the next PrefixBits stream bits, the position that walking them from the root
// reaches and how many of them the walk took (fewer when it reaches a leaf first).
//
// The table follows the model lazily. It depends only on Children of the
// positions fewer than PrefixBits levels below the root (a leaf among them ends
// its entries early); those positions are marked when the table is built, and the
// model reports every exchange (NoteExchange) and every new tree
// (ForgetCodePrefixes). An exchange at a marked position, a rebuild or a new model
// makes the table stale; CodePrefixes builds it again when asked. The encoder,
// which never asks, pays a flag test per exchange.
//
// Module-level state of the lzh module, static storage, one coding run at a time.

#include <cstddef>
#include <cstdint>

#include "lzh/huffman_model.h"

namespace lzh {

inline constexpr int PrefixBits = 6;

struct PrefixStep {
    std::int16_t position;  // the node reached: a leaf, or a node PrefixBits below the root
    std::uint8_t bits;      // code bits the walk took, 1..PrefixBits
};

extern bool CodePrefixesStale;
extern std::uint8_t PositionAboveTableEnd[NodeCount];  // 1: fewer than PrefixBits levels below the root
extern PrefixStep CodePrefixSteps[1 << PrefixBits];   // valid unless stale

// Builds CodePrefixSteps for the current model and marks its positions.
void BuildCodePrefixes();

// The table for the current model, built again first when it is stale.
inline const PrefixStep* CodePrefixes() {
    if (CodePrefixesStale) BuildCodePrefixes();
    return CodePrefixSteps;
}

// The model was started or rebuilt: every position may have moved.
inline void ForgetCodePrefixes() { CodePrefixesStale = true; }

// The model exchanged the subtrees at positions c and l.
inline void NoteExchange(std::ptrdiff_t c, std::ptrdiff_t l) {
    if ((PositionAboveTableEnd[c] | PositionAboveTableEnd[l]) != 0) CodePrefixesStale = true;
}

}  // namespace lzh
