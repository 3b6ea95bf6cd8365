#pragma once
// The match finder of the smallest level: a binary tree of the window's
// positions per hash of their first three bytes, ordered by the bytes from each
// position on, the newest at the top.
//
// Inserting a position walks down from the newest position of its hash and
// meets, nearest first, every position that shares a longer prefix with it than
// all nearer ones, so one insertion yields the position's whole ladder (see
// FindMatchLadder) without rescanning the window: for every length, the nearest
// match. The walk re-links the tree around the new position as it goes, and a
// position with a full-length match takes that older position's place.
//
// Every position is inserted once, in order. The optimal parser asks again for
// the last positions of a span when it starts the next one; their ladders are
// kept for that (RecentLadderCount of them, more than a span can give back).
//
// The tree shares `head` with the hash chains: a level uses the one or the other.

#include <cstdint>

#include "lzh/format.h"

namespace lzh {

struct PackWindow;
struct Match;

// One slot more than the window holds, so that a position RingSize back, the
// farthest a match may start, still has its own slot.
inline constexpr int TreeSlots = RingSize + 1;
inline constexpr int RecentLadderCount = 128;  // a span gives back at most 2 * LookaheadSize - 1
inline constexpr int MostRungs = LookaheadSize - MinMatchLength + 1;

struct TreeRung {
    std::uint16_t length;
    std::uint16_t distance;
};

struct RecentLadder {
    std::int32_t position;  // whose ladder this is, or below 0
    std::int32_t count;
    TreeRung rungs[MostRungs];  // at full length, whatever the caller's limit was
};

struct MatchTree {
    std::int32_t children[2 * TreeSlots];  // per slot: the subtree of smaller, then of larger suffixes
    std::int32_t until;                    // positions below it are in the tree
    std::int32_t slot;                     // the slot of position `until`
    RecentLadder recent[RecentLadderCount];  // by position mod RecentLadderCount
};

// An empty tree, and no ladders kept.
void StartMatchTree(MatchTree& tree);

// Moves every position the tree holds down by `shift`, the window's slide.
void ShiftMatchTree(MatchTree& tree, std::int32_t shift);

// FindMatchLadder's answer from the tree: inserts every position up to
// `position` first, or takes the ladder kept for a position asked again. A walk
// visits at most `maxDepth` positions; niceLength has no effect, since the
// insertion needs the full length anyway.
int FindTreeLadder(PackWindow& window, std::int32_t position, int maxLength, int maxDepth, int niceLength,
                   Match* ladder);

}  // namespace lzh
