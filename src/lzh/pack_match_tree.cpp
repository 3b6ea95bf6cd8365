#include "lzh/pack_match_tree.h"

#include <algorithm>

#include "lzh/pack_window.h"

namespace lzh {
namespace {

// Inserts `position` into the tree and writes the ladder its walk finds into
// `rungs` (room for MostRungs), or nowhere when `rungs` is null; returns the
// ladder's length.
//
// The walk keeps two open ends: where the next node that sorts below the new
// position goes (`smaller`) and where the next one above it goes (`larger`),
// with the prefix each side is known to share (`smallerLength`, `largerLength`):
// every node below a side shares at least that much, so the comparison starts
// there. A node of a full-length match is replaced by the new position, which
// takes over its two subtrees; a walk that runs out of reach or of depth closes
// both ends.
int InsertPosition(PackWindow& window, std::int32_t position, int maxDepth, TreeRung* rungs) {
    MatchTree& tree = window.tree;
    const std::int32_t slot = tree.slot;
    tree.slot = slot + 1 == TreeSlots ? 0 : slot + 1;
    std::int32_t* smaller = &tree.children[2 * slot];
    std::int32_t* larger = &tree.children[2 * slot + 1];
    const int lengthLimit = static_cast<int>(std::min<std::int32_t>(LookaheadSize, window.end - position));
    if (lengthLimit < MinMatchLength) {
        *smaller = *larger = NoPosition;
        return 0;
    }
    const std::uint8_t* const here = window.bytes + position;
    std::int32_t& head = window.head[PrefixHash(here)];
    std::int32_t candidate = head;
    head = position;
    const std::int32_t farthest = position - std::min<std::int32_t>(RingSize, position);
    int smallerLength = 0;
    int largerLength = 0;
    int bestLength = MinMatchLength - 1;
    int count = 0;
    for (int depth = 0;; ++depth) {
        if (candidate < farthest || depth == maxDepth) {
            *smaller = *larger = NoPosition;
            return count;
        }
        const std::int32_t distance = position - candidate;
        const std::int32_t candidateSlot = slot - distance + (distance > slot ? TreeSlots : 0);
        std::int32_t* const pair = &tree.children[2 * candidateSlot];
        const std::uint8_t* const there = window.bytes + candidate;
        int length = std::min(smallerLength, largerLength);
        if (there[length] == here[length]) {
            length += CommonLength(there + length, here + length, lengthLimit - length);
            if (length > bestLength) {
                bestLength = length;
                if (rungs != nullptr)
                    rungs[count++] = TreeRung{static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(distance)};
            }
            if (length == lengthLimit) {
                *smaller = pair[0];
                *larger = pair[1];
                return count;
            }
        }
        if (there[length] < here[length]) {
            *smaller = candidate;
            smaller = &pair[1];
            candidate = pair[1];
            smallerLength = length;
        } else {
            *larger = candidate;
            larger = &pair[0];
            candidate = pair[0];
            largerLength = length;
        }
    }
}

}  // namespace

void StartMatchTree(MatchTree& tree) {
    // No walk reads a slot before its position is inserted, but a slide moves them all.
    std::fill(std::begin(tree.children), std::end(tree.children), NoPosition);
    tree.until = 0;
    tree.slot = 0;
    for (RecentLadder& ladder : tree.recent) ladder.position = NoPosition;
}

void ShiftMatchTree(MatchTree& tree, std::int32_t shift) {
    for (std::int32_t& child : tree.children) child = SlidPosition(child, shift);
    tree.until -= shift;
    for (RecentLadder& ladder : tree.recent) ladder.position = SlidPosition(ladder.position, shift);
}

int FindTreeLadder(PackWindow& window, std::int32_t position, int maxLength, int maxDepth, int /*niceLength*/,
                   Match* ladder) {
    MatchTree& tree = window.tree;
    RecentLadder& recent = tree.recent[position % RecentLadderCount];
    if (position >= tree.until) {
        for (; tree.until < position; ++tree.until) InsertPosition(window, tree.until, maxDepth, nullptr);
        recent.position = position;
        recent.count = InsertPosition(window, position, maxDepth, recent.rungs);
        ++tree.until;
    } else if (recent.position != position) {
        return 0;  // asked again too late: no match is still a valid answer, only a dearer one
    }
    // The kept ladder is at full length; a shorter limit cuts it at the first
    // rung that reaches the limit, which is then the nearest match of that length.
    int count = 0;
    for (int rung = 0; rung < recent.count && count < LookaheadSize; ++rung) {
        const int length = std::min<int>(recent.rungs[rung].length, maxLength);
        if (length < MinMatchLength) break;
        ladder[count++] = Match{length, recent.rungs[rung].distance};
        if (length == maxLength) break;
    }
    return count;
}

}  // namespace lzh
