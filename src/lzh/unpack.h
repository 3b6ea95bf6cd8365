#pragma once
// LZH stream decoder.
//
// LZHUnpack(size, source, sink) decodes items until it has produced `size` bytes.
// It asks Source for one byte per call and hands Sink one byte per call; it never
// calls Sink with a count of 0, which is the caller's final flush. The window
// starts with 4036 spaces and the next byte goes to position 4036.
//
// Verdict: the decoder raises ElzhException "LZH : Unexpected end of compressed
// data" as soon as a code (a symbol's or a distance's) has used a bit that the
// Source did not deliver, before anything of that item reaches the Sink; a claimed
// size far beyond the input therefore fails within the input's length, not the
// claim's. The final match is never cut, so decoding ends by count; when the
// output passed `size` the decoder raises "LZH : Compressed data longer than its
// stated size" afterwards. Trailing input is never asked for beyond the one
// look-ahead byte and is harmless.
//
// Failures of Source and Sink pass through unchanged after the storage has been
// given back. This file holds the decoder only; the encoder is in pack.h.

#include <cstdint>

#include "lzh/byte_stream.h"

namespace lzh {

void LZHUnpack(std::int32_t unpackedSize, ByteSource source, ByteSink sink);

}  // namespace lzh
