#pragma once
// The encoder's input window and match finder.
//
// `bytes` holds the coded bytes that matches may copy from (at least the last
// RingSize of them) followed by the bytes still to be coded. It starts with
// InitialRingPos spaces, the decoder's initial window, and the first input byte
// at position InitialRingPos, so a match from position pos may simply reach back
// min(RingSize, pos) bytes: into the initial spaces, never into the window
// positions the decoder has not yet written.
//
// Hash chains over 3-byte prefixes link every position to the previous one with
// the same hash. A search links every position below the one it searches; the
// optimal parser may search again from a position it has passed before.
// Positions are indices into `bytes`; sliding the window moves them by a
// multiple of RingSize, which keeps `prev` (indexed by position mod RingSize)
// valid.

#include <bit>
#include <cstdint>
#include <cstring>

#include "lzh/byte_stream.h"
#include "lzh/format.h"
#include "lzh/pack_match_tree.h"

namespace lzh {

inline constexpr int PackReadSize = 32768;  // bytes asked of the source per request
inline constexpr int PackHashBits = 13;
inline constexpr int PackHashSize = 1 << PackHashBits;
// Up to 2 * RingSize of history after a slide, plus room for two full reads.
inline constexpr int PackWindowCapacity = 2 * RingSize + 2 * PackReadSize;
// Positions this close to the end of the held bytes wait for more input, so that
// a parse decision may look at a full-length match one byte further on.
inline constexpr int PackLookaheadReserve = LookaheadSize + 4;

// Marks an empty chain or subtree; far enough below 0 that sliding never makes it
// overflow and never brings it into the window.
inline constexpr std::int32_t NoPosition = -(1 << 30);

// A position moved down by a slide of `shift`; one that falls out of reach stays
// NoPosition.
inline std::int32_t SlidPosition(std::int32_t position, std::int32_t shift) {
    return position - shift > NoPosition ? position - shift : NoPosition;
}

// The hash of the three bytes at `bytes`, PackHashBits wide.
inline std::uint32_t PrefixHash(const std::uint8_t* bytes) {
    const std::uint32_t prefix = (std::uint32_t{bytes[0]} << 16) | (std::uint32_t{bytes[1]} << 8) | bytes[2];
    return (prefix * 0x9E3779B1u) >> (32 - PackHashBits);
}

// Number of equal leading bytes of a and b, at most maxLength.
inline int CommonLength(const std::uint8_t* a, const std::uint8_t* b, int maxLength) {
    int length = 0;
    if constexpr (std::endian::native == std::endian::little) {
        for (; length + 8 <= maxLength; length += 8) {
            std::uint64_t x, y;
            std::memcpy(&x, a + length, 8);
            std::memcpy(&y, b + length, 8);
            if (x != y) return length + std::countr_zero(x ^ y) / 8;
        }
    }
    while (length < maxLength && a[length] == b[length]) ++length;
    return length;
}

struct Match {
    int length = 0;    // 0, or MinMatchLength..LookaheadSize
    int distance = 0;  // 1..RingSize, bytes back from the match's position
};

struct PackWindow {
    std::uint8_t bytes[PackWindowCapacity];
    std::int32_t head[PackHashSize];  // latest linked position per hash (chains or tree), or below -RingSize
    std::int32_t prev[RingSize];      // previous position with the same hash, by position mod RingSize
    std::int32_t position;            // the next byte to code
    std::int32_t end;                 // bytes held
    std::int32_t linkedUntil;         // positions below it are linked into the chains
    std::uint64_t inputCount;         // bytes the source has delivered
    bool inputEnded;                  // the source has delivered 0 bytes
    MatchTree tree;                   // the smallest level's match finder instead of the chains
};

// Puts the initial spaces in place, empties the chains, the tree and the input.
void StartPackWindow(PackWindow& window);

// Reads until PackReadSize bytes wait to be coded or the input has ended, sliding
// the window when the buffer runs out of room.
void FillPackWindow(PackWindow& window, ByteSource source);

// Items may start below this position before the window needs filling again.
inline std::int32_t ParseLimit(const PackWindow& window) {
    return window.inputEnded ? window.end : window.end - PackLookaheadReserve;
}

// The longest match that starts at `position` (at most `maxLength` bytes), the
// nearest of equal length; length 0 when there is none. Follows at most
// `maxChain` links and stops early at `niceLength`. Links every position below
// `position` first.
Match FindLongestMatch(PackWindow& window, std::int32_t position, int maxLength, int maxChain,
                       int niceLength);

// Like FindLongestMatch, but records every match that is longer than all nearer
// ones, in ascending order of length and distance, in `ladder` (room for
// LookaheadSize entries), and returns their count. For any length L up to the
// longest, the first entry of at least L bytes is the nearest match of L bytes.
int FindMatchLadder(PackWindow& window, std::int32_t position, int maxLength, int maxChain,
                    int niceLength, Match* ladder);

// The longest match the item at `position` may have: LookaheadSize, fewer near
// the end of the input, and never reaching past `limit`.
inline int MatchLengthLimit(const PackWindow& window, std::int32_t position, std::int32_t limit) {
    const std::int32_t left = (limit < window.end ? limit : window.end) - position;
    return left < LookaheadSize ? static_cast<int>(left) : LookaheadSize;
}

}  // namespace lzh
