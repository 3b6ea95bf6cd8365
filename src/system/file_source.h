#pragma once
// The ByteSource over an input file: reads it in blocks of BlockSize bytes, hands
// them out in any request size, tells an observer how far it got after each block
// (for a progress meter) and refuses to deliver more than a byte limit. Module-level state, one file at a time.

#include <cstdint>
#include <functional>

#include "platform/file_io.h"

namespace hzl {

// Called with the bytes delivered so far, each time a block is read.
using ReadProgress = std::function<void(std::uint64_t deliveredBytes)>;

// Starts reading `file` from its current position. Delivering more than
// `byteLimit` bytes raises EHzlError. `onBlockRead` may be null.
void StartFileSource(platform::FileHandle file, std::uint64_t byteLimit, ReadProgress onBlockRead);

// lzh::ByteSource. Raises EHzlError on a read failure or past the limit.
void ReadFromFile(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered);

std::uint64_t FileSourceBytesDelivered();

}  // namespace hzl
