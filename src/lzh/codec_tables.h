#pragma once
// Working storage of the lzh module: the window, the model arrays and the bit
// buffer. It is module-level state and exists from AllocateCodecTables to
// ReleaseCodecTables, one coding run at a time; the module is not re-entrant.

#include <cstdint>

namespace lzh {

extern std::uint8_t* RingBuffer;  // RingSize bytes: the decoder's window
extern std::uint16_t* Weights;    // NodeCount + 1: node weights, Weights[NodeCount] = 0xFFFF sentinel
extern std::int16_t* Children;    // NodeCount: first child, or NodeCount + symbol for a leaf
extern std::int16_t* Parents;     // NodeCount + SymbolCount: parent by node, then leaf by symbol
extern std::uint16_t BitBuffer;   // fetched, unconsumed bits; the next one in bit 15
extern std::uint8_t BitCount;     // valid bits at the top of BitBuffer, 0..16

// Obtains the storage and clears the bit buffer. On any failure gives back what it
// obtained and raises ElzhException "LZH : Cannot get memory for dictionary tables".
void AllocateCodecTables();

// Gives the storage back; raises ElzhException "LZH : Error freeing memory for
// dictionary tables" when that fails.
void ReleaseCodecTables();

}  // namespace lzh
