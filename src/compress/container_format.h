#pragma once
// The compressed container file: a 4-byte signature, the 32-bit signed unpacked
// size, then the LZH stream up to the end of the file. Numbers are little-endian.
// Nothing else is stored: no trailer, checksum, name, date or stream length; the
// stream ends wherever the decoder stops, which the unpacked size alone decides.
//
// Readers and writers of containers share these constants.

#include <array>
#include <cstdint>

namespace compress {

// "!HZL": the bytes 0x21 0x48 0x5A 0x4C read as one little-endian 32-bit value.
inline constexpr std::uint32_t LZHSignature = 0x4C5A4821;

inline constexpr std::int32_t SignatureOffset = 0;
inline constexpr std::int32_t SignatureSize = 4;
inline constexpr std::int32_t UnpackedSizeOffset = SignatureOffset + SignatureSize;
inline constexpr std::int32_t UnpackedSizeSize = 4;
inline constexpr std::int32_t StreamOffset = UnpackedSizeOffset + UnpackedSizeSize;  // 8: the header's size

using ContainerHeader = std::array<std::uint8_t, StreamOffset>;

// The header in front of a stream that expands to `unpackedSize` bytes.
inline constexpr ContainerHeader EncodeContainerHeader(std::int32_t unpackedSize) {
    ContainerHeader header{};
    const auto size = static_cast<std::uint32_t>(unpackedSize);
    for (int i = 0; i < 4; ++i) {
        header[static_cast<std::size_t>(SignatureOffset + i)] = static_cast<std::uint8_t>(LZHSignature >> (8 * i));
        header[static_cast<std::size_t>(UnpackedSizeOffset + i)] = static_cast<std::uint8_t>(size >> (8 * i));
    }
    return header;
}

// A 32-bit header field as stored in the file, least significant byte first.
inline constexpr std::uint32_t HeaderFieldValue(const std::uint8_t (&field)[4]) {
    return static_cast<std::uint32_t>(field[0]) | static_cast<std::uint32_t>(field[1]) << 8 |
           static_cast<std::uint32_t>(field[2]) << 16 | static_cast<std::uint32_t>(field[3]) << 24;
}

}  // namespace compress
