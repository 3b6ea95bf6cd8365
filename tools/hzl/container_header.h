#pragma once
// The 8-byte header of a container (compress/container_format.h): the signature
// and the unpacked size, least significant byte first.

#include <cstdint>
#include <string>

#include "compress/container_format.h"
#include "platform/file_io.h"

namespace hzl {

// The largest unpacked size the signed 32-bit field can state.
inline constexpr std::uint64_t MaxUnpackedSize = 0x7FFFFFFF;

// Reads the header from the start of `file` and returns the unpacked size.
// Raises EHzlError when the file is not a container or its header is cut short.
std::int32_t ReadContainerHeader(platform::FileHandle file);

}  // namespace hzl
