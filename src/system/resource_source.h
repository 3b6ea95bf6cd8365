#pragma once
// The ByteSource over a range of a pre-installer's file, such as the stream of a
// container resource: reads it from the file in blocks as the decoder asks and
// hands out 0 bytes after its end; the block loop is file_source.h's
// BlockSource, here without a limit or an observer. Module-level state, one
// range at a time.

#include <cstdint>

#include "pe/pe_image.h"

namespace hzl {

// Starts handing out the `count` bytes at `offset` of the image's file, a range
// the reader checked; the image must stay alive while they are read.
void StartResourceSource(const pe::PeImage& image, std::uint64_t offset, std::uint64_t count);

// lzh::ByteSource. Raises what the image's file raises on a read failure.
void ReadFromResource(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered);

}  // namespace hzl
