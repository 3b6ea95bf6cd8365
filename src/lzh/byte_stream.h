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
//
// SinkSpace, an optional companion of a ByteSink, offers room for a run of bytes:
// it returns where `count` bytes may be placed directly when the sink would take
// them as `count` one-byte calls without writing anything out, and counts them as
// taken; otherwise it returns null and takes nothing. It never fails.

#include <cstdint>

namespace lzh {

using ByteSource = void (*)(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered);
using ByteSink = void (*)(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted);
using SinkSpace = std::uint8_t* (*)(std::uint16_t count);

}  // namespace lzh
