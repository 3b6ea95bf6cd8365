#pragma once
// The adaptive Huffman code of literals and match lengths (HuffmanModel).
//
// A binary tree of NodeCount nodes in three parallel arrays, ordered by weight: a
// node's index is its rank, the root has the highest index, and a node's two
// children are Children[n] and Children[n] + 1. A symbol's code is its path from
// the root, 0 for the first child and 1 for the second.
//
// Encoder and decoder start from InitHuffmanTree and call UpdateHuffmanTree after
// every symbol, so both always hold the same code. The arrays live in
// codec_tables.h and exist only during one coding run.

#include <cstdint>

#include "lzh/format.h"

namespace lzh {

inline constexpr int SymbolCount = 256 - MatchThreshold + LookaheadSize;  // 314
inline constexpr int NodeCount = 2 * SymbolCount - 1;                     // 627
inline constexpr int RootNode = NodeCount - 1;                            // 626
inline constexpr std::uint16_t RescaleLimit = 0x8000;  // root weight that triggers a rebuild

// Puts the model into its initial state: every symbol weighs 1; symbols 0..115
// have 9-bit codes and 116..313 8-bit codes.
void InitHuffmanTree();

// Records one more occurrence of `symbol` (0..313), rebuilding first when the
// root's weight has reached RescaleLimit.
void UpdateHuffmanTree(std::int16_t symbol);

// UpdateHuffmanTree for the symbol whose code has just been read: its leaf is
// node `leaf`, `depth` levels below the root (the code's length in bits).
void UpdateDecodedHuffmanTree(std::ptrdiff_t leaf, int depth);

// Halves every leaf's weight (rounding up) and builds the tree anew.
void RebuildHuffmanTree();

}  // namespace lzh
