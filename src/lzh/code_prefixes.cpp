#include "lzh/code_prefixes.h"

#include <algorithm>

#include "lzh/codec_tables.h"

namespace lzh {

bool CodePrefixesStale = true;
std::uint8_t PositionAboveTableEnd[NodeCount] = {};
PrefixStep CodePrefixSteps[1 << PrefixBits];

namespace {

// Fills the entries of every bit string that begins with the `depth` bits of
// `prefix`, the path from the root to `position`.
void FillBelow(std::int16_t position, int depth, unsigned prefix) {
    if (depth == PrefixBits) {
        CodePrefixSteps[prefix] = PrefixStep{position, static_cast<std::uint8_t>(depth)};
        return;
    }
    PositionAboveTableEnd[position] = 1;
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

}  // namespace

void BuildCodePrefixes() {
    std::fill(PositionAboveTableEnd, PositionAboveTableEnd + NodeCount, std::uint8_t{0});
    FillBelow(RootNode, 0, 0);
    CodePrefixesStale = false;
}

}  // namespace lzh
