#pragma once
// LZH stream encoder: the inverse of LZHUnpack (unpack.h).
//
// Calling sequence: LZHPack(level, source, sink) reads the whole input from
// `source` in requests of up to 32768 bytes until a request delivers 0 bytes,
// writes the stream to `sink` in blocks of 1 to 32768 bytes and returns the number
// of input bytes, the unpacked size the decoder needs. The caller makes the final
// flush (a sink call with a count of 0) and records the size; the stream itself
// carries neither.
//
// The level picks the parse: 1 and 2 are greedy (fastest), 3 to 6 look one byte
// ahead before taking a match (6 is the default), 7 to 9 choose each block's
// cheapest sequence of items by the code lengths the adaptive model holds at its
// start (9 is the smallest). Every level writes a stream that LZHUnpack decodes
// to the input byte for byte.
//
// It does not buffer the input: memory is a fixed working set of about 250 KB,
// whatever the input's length. It shares the model and its storage with the
// decoder (codec_tables.h), so, like the decoder, it is not re-entrant. Storage
// failures raise ElzhException with the decoder's two messages; a level outside
// MinPackLevel..MaxPackLevel raises ElzhException before anything is obtained.
// Failures of Source and Sink pass through unchanged after the storage has been
// given back.

#include <cstdint>

#include "lzh/byte_stream.h"

namespace lzh {

inline constexpr int MinPackLevel = 1;      // greedy parsing, fastest
inline constexpr int MaxPackLevel = 9;      // optimal parsing, smallest
inline constexpr int DefaultPackLevel = 6;  // lazy parsing

std::uint64_t LZHPack(int level, ByteSource source, ByteSink sink);

}  // namespace lzh
