#include "lzh/code_prefixes.h"

#include <algorithm>

#include "lzh/codec_tables.h"

namespace lzh {

bool CodePrefixesStale = true;
std::uint8_t PositionDepth[NodeCount] = {};
std::uint8_t PositionPrefix[NodeCount] = {};
PrefixStep CodePrefixSteps[1 << PrefixBits];

namespace {

// Fills the entries of every bit string that begins with the `depth` bits of
// `prefix`, the path from the root to `position`, and marks the positions passed.
void FillBelow(std::int16_t position, int depth, unsigned prefix) {
    if (depth == PrefixBits) {
        CodePrefixSteps[prefix] = PrefixStep{position, static_cast<std::uint8_t>(depth)};
        return;
    }
    PositionDepth[position] = static_cast<std::uint8_t>(depth + 1);
    PositionPrefix[position] = static_cast<std::uint8_t>(prefix);
    const std::int16_t child = Children[position];
    if (child >= NodeCount) {
        const int shift = PrefixBits - depth;
        std::fill(CodePrefixSteps + (prefix << shift), CodePrefixSteps + ((prefix + 1) << shift),
                  PrefixStep{position, static_cast<std::uint8_t>(depth)});
        return;
    }
    FillBelow(child, depth + 1, prefix << 1);
    FillBelow(static_cast<std::int16_t>(child + 1), depth + 1, (prefix << 1) | 1);
}

// Unmarks the positions below `position`: its subtree has just arrived from
// elsewhere, with the marks of its former place.
void UnmarkBelow(std::ptrdiff_t position) {
    const std::ptrdiff_t child = Children[position];
    // Two siblings lie at the same depth: both are marked or neither is.
    if (child >= NodeCount || PositionDepth[child] == 0) return;
    PositionDepth[child] = 0;
    PositionDepth[child + 1] = 0;
    UnmarkBelow(child);
    UnmarkBelow(child + 1);
}

// Fills the entries below `position` again, if it lies in the table's region.
void RedoBelow(std::ptrdiff_t position) {
    const int depth = PositionDepth[position] - 1;
    if (depth >= 0) FillBelow(static_cast<std::int16_t>(position), depth, PositionPrefix[position]);
}

}  // namespace

void BuildCodePrefixes() {
    std::fill(PositionDepth, PositionDepth + NodeCount, std::uint8_t{0});
    FillBelow(RootNode, 0, 0);
    CodePrefixesStale = false;
}

void RedoCodePrefixesBelow(std::ptrdiff_t c, std::ptrdiff_t l) {
    // Both subtrees bring the marks of their former place; c and l themselves keep
    // their place and their marks.
    UnmarkBelow(c);
    UnmarkBelow(l);
    RedoBelow(c);
    RedoBelow(l);
}

}  // namespace lzh
