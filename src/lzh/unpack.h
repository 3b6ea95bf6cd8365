#pragma once
// LZH stream decoder.
//
// LZHUnpack(size, source, sink) decodes items until it has produced `size` bytes.
// It asks Source for one byte per call and hands Sink one byte per call; it never
// calls Sink with a count of 0, which is the caller's final flush. The window
// starts with 4036 spaces and the next byte goes to position 4036.
//
// Verdict: input the Source did not deliver reads as zero bits and the final match
// is never cut, so decoding always ends by count; afterwards the decoder raises
// ElzhException when a bit it used lay beyond the delivered input ("LZH :
// Unexpected end of compressed data") or when the output passed `size` ("LZH :
// Compressed data longer than its stated size"). Trailing input is never asked for
// beyond the one look-ahead byte and is harmless.
//
// Failures of Source and Sink pass through unchanged after the storage has been
// given back. This file holds the decoder only; the encoder is in pack.h.

#include <cstdint>

#include "lzh/byte_stream.h"

namespace lzh {

void LZHUnpack(std::int32_t unpackedSize, ByteSource source, ByteSink sink);

}  // namespace lzh
