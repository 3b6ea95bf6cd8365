#pragma once
// The LZH stream format shared by decoder and encoder: LZSS over a 4096-byte
// window, literals and match lengths in an adaptive Huffman code (huffman_model.h),
// match distances in a fixed prefix code for their upper 6 bits plus 6 plain bits.
// Bits are packed most significant first; the stream has no header, no end mark
// and no check value.

#include <array>
#include <cstdint>

#include "runtime/exception.h"

namespace lzh {

RTL_DECLARE_EXCEPTION(ElzhException);

inline constexpr int RingSize = 4096;       // window size; positions are taken mod 4096
inline constexpr int RingMask = RingSize - 1;
inline constexpr int LookaheadSize = 60;    // longest match
inline constexpr int MatchThreshold = 2;    // a match is at least MatchThreshold + 1 bytes long
inline constexpr int MinMatchLength = MatchThreshold + 1;
inline constexpr int InitialRingPos = RingSize - LookaheadSize;  // 4036: window before it holds spaces
inline constexpr std::uint8_t InitialRingByte = 0x20;

// Symbol v >= 256 is a match of v - 253 bytes.
inline constexpr int FirstLengthSymbol = 256;
inline constexpr int MatchLengthOfSymbol(int symbol) { return symbol - FirstLengthSymbol + MinMatchLength; }
inline constexpr int SymbolOfMatchLength(int length) { return length - MinMatchLength + FirstLengthSymbol; }

// The prefix code of the upper 6 distance bits v: code lengths 3..8 by group,
// consecutive code words in ascending order of v.
inline constexpr int PrefixCodeLength(int v) {
    return v < 1 ? 3 : v < 4 ? 4 : v < 12 ? 5 : v < 24 ? 6 : v < 48 ? 7 : 8;
}

struct OffsetTables {
    std::array<std::uint8_t, 256> highBits;    // v whose code word begins first byte b
    std::array<std::uint8_t, 256> codeLength;  // that code word's length
    std::array<std::uint8_t, 64> codeWord;     // v's code word, right-aligned
};

// Each v fills the next 2^(8 - length) entries of the byte-indexed tables.
inline constexpr OffsetTables MakeOffsetTables() {
    OffsetTables t{};
    int b = 0;
    for (int v = 0; v < 64; ++v) {
        const int length = PrefixCodeLength(v);
        t.codeWord[v] = static_cast<std::uint8_t>(b >> (8 - length));
        for (int k = 0; k < (1 << (8 - length)); ++k, ++b) {
            t.highBits[b] = static_cast<std::uint8_t>(v);
            t.codeLength[b] = static_cast<std::uint8_t>(length);
        }
    }
    return t;
}

inline constexpr OffsetTables offsetTables = MakeOffsetTables();
inline constexpr const std::array<std::uint8_t, 256>& OffsetHighBits = offsetTables.highBits;
inline constexpr const std::array<std::uint8_t, 256>& OffsetCodeLength = offsetTables.codeLength;

}  // namespace lzh
