#pragma once
// The top levels of the adaptive code (huffman_model.h) as a lookup table, so that
// the decoder walks them in one step instead of one bit at a time: for every value
// of the next PrefixBits stream bits, the position that walking them from the root
// reaches and how many of them the walk took (fewer when it reaches a leaf first).
//
// The table depends only on Children of the positions fewer than PrefixBits
// levels below the root (a leaf among them ends its entries early). Each of those
// positions carries its depth and the bits of its path while the table is valid.
// The model reports every exchange (NoteExchange) and every new tree
// (ForgetCodePrefixes): a new tree makes the table stale, and CodePrefixes builds
// it again when the decoder asks; an exchange at a position in the table's region
// swaps two subtrees, whose entries and positions are redone on the spot. The
// encoder, which never asks, pays a flag test per exchange.
//
// Module-level state of the lzh module, static storage, one coding run at a time.

#include <cstddef>
#include <cstdint>

#include "lzh/huffman_model.h"

namespace lzh {

inline constexpr int PrefixBits = 8;  // at most 8: the bits at hand when a symbol's code begins

struct PrefixStep {
    std::int16_t position;  // the node reached: a leaf, or a node PrefixBits below the root
    std::uint8_t bits;      // code bits the walk took, 1..PrefixBits
};

extern bool CodePrefixesStale;
// For a position fewer than PrefixBits levels below the root while the table is
// valid: its depth + 1, and the bits of the path to it; 0 elsewhere.
extern std::uint8_t PositionDepth[NodeCount];
extern std::uint8_t PositionPrefix[NodeCount];
extern PrefixStep CodePrefixSteps[1 << PrefixBits];  // valid unless stale

// Builds CodePrefixSteps for the current model and marks its positions.
void BuildCodePrefixes();

// Redoes the entries below positions c and l after their subtrees were swapped.
void RedoCodePrefixesBelow(std::ptrdiff_t c, std::ptrdiff_t l);

// The table for the current model, built again first when it is stale.
inline const PrefixStep* CodePrefixes() {
    if (CodePrefixesStale) BuildCodePrefixes();
    return CodePrefixSteps;
}

// The model was started or rebuilt: every position may have moved.
inline void ForgetCodePrefixes() { CodePrefixesStale = true; }

// The model has just swapped the subtrees at positions c and l.
inline void NoteExchange(std::ptrdiff_t c, std::ptrdiff_t l) {
    if (!CodePrefixesStale && (PositionDepth[c] | PositionDepth[l]) != 0) RedoCodePrefixesBelow(c, l);
}

}  // namespace lzh
