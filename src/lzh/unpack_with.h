#pragma once
// LZHUnpackWith<source, sink>(size): LZHUnpack with its callbacks named at compile
// time, for callers whose callbacks are cheap enough that an indirect call per
// byte shows: the compiler can inline their one-byte paths into the decoder's
// loop. The decoding, its callback contract and its failures are those of
// LZHUnpack (unpack.h), from the same code.

#include <cstdint>

#include "lzh/byte_stream.h"
#include "lzh/unpack_items.h"

namespace lzh {

template <ByteSource source, ByteSink sink>
void LZHUnpackWith(std::int32_t unpackedSize) {
    unpack_items::Unpack(
        unpackedSize,
        [](std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
            source(buffer, requested, delivered);
        },
        [](const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted) {
            sink(buffer, count, accepted);
        });
}

}  // namespace lzh
