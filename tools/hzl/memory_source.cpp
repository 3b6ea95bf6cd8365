/*
 * Serves a decoder from memory: reads copy from the front of one shared span and shrink it.
 */
#include "memory_source.h"

#include <cstring>

namespace hzl {
namespace {

std::span<const std::uint8_t> sourceBytes;  // what is left to hand out

}  // namespace

void StartMemorySource(std::span<const std::uint8_t> bytes) { sourceBytes = bytes; }

void ReadFromMemory(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    // The smaller count never exceeds `requested`, so narrowing to 16 bits loses nothing.
    delivered = static_cast<std::uint16_t>(requested < sourceBytes.size() ? requested : sourceBytes.size());
    if (delivered > 0) std::memcpy(buffer, sourceBytes.data(), delivered);
    sourceBytes = sourceBytes.subspan(delivered);
}

}  // namespace hzl
