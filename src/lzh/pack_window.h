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

#include <cstdint>

#include "lzh/byte_stream.h"
#include "lzh/format.h"

namespace lzh {

inline constexpr int PackReadSize = 32768;  // bytes asked of the source per request
inline constexpr int PackHashBits = 13;
inline constexpr int PackHashSize = 1 << PackHashBits;
// Up to 2 * RingSize of history after a slide, plus room for two full reads.
inline constexpr int PackWindowCapacity = 2 * RingSize + 2 * PackReadSize;
// Positions this close to the end of the held bytes wait for more input, so that
// a parse decision may look at a full-length match one byte further on.
inline constexpr int PackLookaheadReserve = LookaheadSize + 4;

struct Match {
    int length = 0;    // 0, or MinMatchLength..LookaheadSize
    int distance = 0;  // 1..RingSize, bytes back from the match's position
};

struct PackWindow {
    std::uint8_t bytes[PackWindowCapacity];
    std::int32_t head[PackHashSize];  // latest linked position per hash, or below -RingSize
    std::int32_t prev[RingSize];      // previous position with the same hash, by position mod RingSize
    std::int32_t position;            // the next byte to code
    std::int32_t end;                 // bytes held
    std::int32_t linkedUntil;         // positions below it are linked into the chains
    std::uint64_t inputCount;         // bytes the source has delivered
    bool inputEnded;                  // the source has delivered 0 bytes
};

// Puts the initial spaces in place, empties the chains and the input.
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
