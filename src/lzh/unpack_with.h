#pragma once
// LZHUnpackWith<source, sink[, space]>(size): LZHUnpack with its callbacks named
// at compile time, for callers whose callbacks are cheap enough that an indirect
// call per byte shows: the compiler can inline their one-byte paths into the
// decoder's loop. With a SinkSpace (byte_stream.h), a match that fits the sink's
// room goes there in one pass instead of one call a byte; what reaches the sink,
// and when it writes out, stays the same. The decoding, its callback contract and
// its failures are those of LZHUnpack (unpack.h), from the same code.

#include <cstdint>

#include "lzh/byte_stream.h"
#include "lzh/unpack_items.h"

namespace lzh {

template <ByteSource source, ByteSink sink, SinkSpace space = nullptr>
void LZHUnpackWith(std::int32_t unpackedSize) {
    const auto read = [](std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
        source(buffer, requested, delivered);
    };
    const auto write = [](const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted) {
        sink(buffer, count, accepted);
    };
    if constexpr (space == nullptr) {
        unpack_items::Unpack(unpackedSize, read, write);
    } else {
        unpack_items::Unpack(unpackedSize, read, write, [](std::uint16_t count) { return space(count); });
    }
}

}  // namespace lzh
