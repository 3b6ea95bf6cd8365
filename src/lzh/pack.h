#pragma once
// LZH stream encoder (placeholder interface; see the encoder's implementation).

#include <cstdint>

#include "lzh/byte_stream.h"

namespace lzh {

inline constexpr int MinPackLevel = 1;      // greedy parsing, fastest
inline constexpr int MaxPackLevel = 9;      // optimal parsing, smallest
inline constexpr int DefaultPackLevel = 6;

// Reads the whole input from `source` (a delivered count of 0 ends it), writes the
// stream to `sink` in blocks (never with a count of 0) and returns the number of
// input bytes, the unpacked size. Memory does not grow with the input.
std::uint64_t LZHPack(int level, ByteSource source, ByteSink sink);

}  // namespace lzh
