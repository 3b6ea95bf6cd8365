#pragma once
// The ByteSource over an input file, from its current position to its end, in
// blocks (block_source.h), with a byte limit and a progress observer.
// Module-level state, one file at a time.

#include <cstdint>

#include "platform/file_io.h"
#include "system/block_source.h"

namespace hzl {

// Starts reading `file` from its current position. Delivering more than
// `byteLimit` bytes raises EHzlError. `onBlockRead` may be null.
void StartFileSource(platform::FileHandle file, std::uint64_t byteLimit, ReadProgress onBlockRead);

// lzh::ByteSource. Raises EHzlError on a read failure or past the limit.
void ReadFromFile(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered);

}  // namespace hzl
