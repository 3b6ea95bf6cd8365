// The fast parsers: greedy and lazy matching.
#include "lzh/pack_state.h"

namespace lzh {
namespace {

Match LongestMatchAt(PackState& state, std::int32_t position) {
    PackWindow& window = state.window;
    return FindLongestMatch(window, position, MatchLengthLimit(window, position, window.end),
                            state.settings.maxChain, state.settings.niceLength);
}

// Codes `match` at the window's position, or the literal there when it is no match.
void WriteItem(PackState& state, Match match) {
    PackWindow& window = state.window;
    if (match.length >= MinMatchLength) {
        WriteMatch(state.writer, match.length, match.distance);
        window.position += match.length;
    } else {
        WriteLiteral(state.writer, window.bytes[window.position]);
        ++window.position;
    }
}

}  // namespace

// Takes the longest match at every position.
void ParseGreedy(PackState& state) {
    const std::int32_t limit = ParseLimit(state.window);
    while (state.window.position < limit) WriteItem(state, LongestMatchAt(state, state.window.position));
}

// Before taking a match, looks one byte further: when a longer match starts
// there, a literal goes first and the longer match gets the same test in turn.
void ParseLazy(PackState& state) {
    PackWindow& window = state.window;
    const std::int32_t limit = ParseLimit(window);
    Match current = LongestMatchAt(state, window.position);
    while (window.position < limit) {
        if (current.length >= MinMatchLength && current.length < state.settings.lazyLength) {
            const Match next = LongestMatchAt(state, window.position + 1);
            if (next.length > current.length) {
                WriteItem(state, Match{});
                current = next;
                continue;
            }
        }
        WriteItem(state, current);
        current = LongestMatchAt(state, window.position);
    }
}

}  // namespace lzh
