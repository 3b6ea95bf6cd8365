#pragma once
// The 8-byte header of a container (compress/container_format.h): the signature
// and the unpacked size, least significant byte first.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "compress/container_format.h"
#include "pe/pe_image.h"
#include "platform/file_io.h"

namespace hzl {

// The largest unpacked size the signed 32-bit field can state.
inline constexpr std::uint64_t MaxUnpackedSize = 0x7FFFFFFF;

// The unpacked size from the first bytes of a container (all of it, or at least
// its first 8 bytes). Raises EHzlError when they are not a container's header or
// are cut short.
std::int32_t ParseContainerHeader(std::span<const std::uint8_t> start);

// The first bytes of a resource, as many as a header holds or the resource has.
std::vector<std::uint8_t> ReadResourceStart(const pe::PeImage& image, const pe::PeResource& resource);

// Reads the header from the start of `file` and returns the unpacked size.
// Raises EHzlError as ParseContainerHeader does, or on a read error.
std::int32_t ReadContainerHeader(platform::FileHandle file);

}  // namespace hzl
