#include "lzh/pack_window.h"

#include <algorithm>
#include <cstring>

namespace lzh {
namespace {

// Links every position below `position` that has three bytes to hash. Positions
// without them lie at the end of the input, where no match can start.
void LinkUpTo(PackWindow& window, std::int32_t position) {
    const std::int32_t lastHashable = window.end - MinMatchLength;
    const std::int32_t stop = std::min(position, lastHashable + 1);
    for (std::int32_t p = window.linkedUntil; p < stop; ++p) {
        const std::uint32_t hash = PrefixHash(window.bytes + p);
        window.prev[p & RingMask] = window.head[hash];
        window.head[hash] = p;
    }
    window.linkedUntil = std::max(window.linkedUntil, position);
}

// Walks the chain of `position` from the nearest candidate outwards and calls
// onLonger(match) for every match longer than all nearer ones.
//
// A parser may search again from a position it has searched beyond before, so the
// chain can start with positions at or after `position`: they are skipped. Linking
// such a position p overwrote the link of p - RingSize, which then no longer
// descends; the walk ends there, losing at most a few candidates at the window's
// far end. Every candidate is compared byte for byte, so a match is always real.
template <typename OnLonger>
void SearchChain(PackWindow& window, std::int32_t position, int maxLength, int maxChain, int niceLength,
                 OnLonger onLonger) {
    LinkUpTo(window, position);
    if (maxLength < MinMatchLength) return;
    const std::uint8_t* const here = window.bytes + position;
    const std::int32_t farthest = position - std::min<std::int32_t>(RingSize, position);
    int bestLength = MinMatchLength - 1;
    std::int32_t candidate = window.head[PrefixHash(here)];
    while (candidate >= position) candidate = window.prev[candidate & RingMask];
    for (int links = 0; candidate >= farthest && links < maxChain; ++links) {
        const std::uint8_t* const there = window.bytes + candidate;
        // The byte just past the best length decides most candidates at once.
        if (there[bestLength] == here[bestLength]) {
            const int length = CommonLength(there, here, maxLength);
            if (length > bestLength) {
                bestLength = length;
                onLonger(Match{length, static_cast<int>(position - candidate)});
                if (length >= niceLength || length >= maxLength) return;
            }
        }
        const std::int32_t next = window.prev[candidate & RingMask];
        if (next >= candidate) return;  // the link was overwritten, see above
        candidate = next;
    }
}

// Drops the oldest bytes, keeping at least RingSize of history before the next
// byte to code; moves every position by the same multiple of RingSize.
void SlideWindow(PackWindow& window) {
    const std::int32_t shift = (window.position - RingSize) & ~RingMask;
    std::memmove(window.bytes, window.bytes + shift, static_cast<std::size_t>(window.end - shift));
    window.end -= shift;
    window.position -= shift;
    window.linkedUntil -= shift;
    const auto move = [shift](std::int32_t& p) { p = SlidPosition(p, shift); };
    std::for_each(std::begin(window.head), std::end(window.head), move);
    std::for_each(std::begin(window.prev), std::end(window.prev), move);
    ShiftMatchTree(window.tree, shift);
}

}  // namespace

void StartPackWindow(PackWindow& window) {
    std::memset(window.bytes, InitialRingByte, InitialRingPos);
    std::fill(std::begin(window.head), std::end(window.head), NoPosition);
    std::fill(std::begin(window.prev), std::end(window.prev), NoPosition);
    window.position = InitialRingPos;
    window.end = InitialRingPos;
    window.linkedUntil = 0;
    window.inputCount = 0;
    window.inputEnded = false;
    StartMatchTree(window.tree);
}

void FillPackWindow(PackWindow& window, ByteSource source) {
    while (!window.inputEnded && window.end - window.position < PackReadSize) {
        if (PackWindowCapacity - window.end < PackReadSize) SlideWindow(window);
        std::uint16_t delivered = 0;
        source(window.bytes + window.end, PackReadSize, delivered);
        window.end += delivered;
        window.inputCount += delivered;
        window.inputEnded = delivered == 0;
    }
}

Match FindLongestMatch(PackWindow& window, std::int32_t position, int maxLength, int maxChain,
                       int niceLength) {
    Match longest;
    SearchChain(window, position, maxLength, maxChain, niceLength, [&longest](Match m) { longest = m; });
    return longest;
}

int FindMatchLadder(PackWindow& window, std::int32_t position, int maxLength, int maxChain,
                    int niceLength, Match* ladder) {
    int count = 0;
    SearchChain(window, position, maxLength, maxChain, niceLength,
                [ladder, &count](Match m) { ladder[count++] = m; });
    return count;
}

}  // namespace lzh
