#pragma once
// The ByteSource over bytes in memory, such as a resource of a pre-installer:
// hands them out in any request size and 0 bytes after their end. Module-level
// state, one block of bytes at a time.

#include <cstdint>
#include <span>

namespace hzl {

// Starts handing out `bytes`, which must stay in place while they are read.
void StartMemorySource(std::span<const std::uint8_t> bytes);

// lzh::ByteSource.
void ReadFromMemory(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered);

}  // namespace hzl
