#pragma once
// Little-endian 16- and 32-bit fields in bytes held in memory (headers being
// rebuilt, resource trees, version information, icon files), as PE files store
// them. The caller has made sure the field lies inside the bytes; fields of a
// file read by ranges come through ByteReader, which checks.

#include <cstddef>
#include <cstdint>
#include <span>

namespace pe {

inline std::uint16_t GetU16(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

inline std::uint32_t GetU32(std::span<const std::uint8_t> bytes, std::size_t at) {
    return GetU16(bytes, at) | std::uint32_t{GetU16(bytes, at + 2)} << 16;
}

inline void PutU16(std::span<std::uint8_t> bytes, std::size_t at, std::uint16_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

inline void PutU32(std::span<std::uint8_t> bytes, std::size_t at, std::uint32_t value) {
    PutU16(bytes, at, static_cast<std::uint16_t>(value));
    PutU16(bytes, at + 2, static_cast<std::uint16_t>(value >> 16));
}

}  // namespace pe
