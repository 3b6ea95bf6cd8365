#pragma once
// The two callback types through which the codec meets its input and output.
//
// ByteSource places up to `requested` next input bytes at the start of `buffer`
// and always sets `delivered`: fewer than requested only at the end of the input,
// 0 for every request after it (no failure).
//
// ByteSink takes `count` bytes (1 and up) from `buffer` whole and sets `accepted`
// to count. A count of 0 writes out everything held and leaves `accepted` unset.
//
// Both report failures by raising an rtl::Exception.

#include <cstdint>

namespace lzh {

using ByteSource = void (*)(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered);
using ByteSink = void (*)(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted);

}  // namespace lzh
