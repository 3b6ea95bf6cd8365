#include "runtime/crc32.h"

namespace rtl {
namespace {

constexpr std::uint32_t Polynomial = 0xEDB88320;  // 0x04C11DB7 with its bits reflected

// Slicing by eight: table k gives the CRC of a byte followed by k zero bytes,
// so that eight bytes are taken with eight independent lookups. Filled when the
// program starts rather than stored, to keep 8 KB of constants out of the
// program file; no digest is taken before main.
struct SliceTables {
    std::uint32_t entries[8][256];

    SliceTables() noexcept {
        for (std::uint32_t byte = 0; byte < 256; ++byte) {
            std::uint32_t crc = byte;
            for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (Polynomial & (0u - (crc & 1)));
            entries[0][byte] = crc;
        }
        for (std::uint32_t byte = 0; byte < 256; ++byte)
            for (int k = 1; k < 8; ++k)
                entries[k][byte] = (entries[k - 1][byte] >> 8) ^ entries[0][entries[k - 1][byte] & 0xFF];
    }
};

const SliceTables tables;

std::uint32_t LittleEndianU32(const std::uint8_t* bytes) noexcept {
    return static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
}

}  // namespace

std::uint32_t Crc32(const void* bytes, std::size_t count, std::uint32_t crc) noexcept {
    const auto& t = tables.entries;
    const auto* at = static_cast<const std::uint8_t*>(bytes);
    crc = ~crc;
    for (; count >= 8; count -= 8, at += 8) {
        const std::uint32_t low = LittleEndianU32(at) ^ crc;
        const std::uint32_t high = LittleEndianU32(at + 4);
        crc = t[7][low & 0xFF] ^ t[6][(low >> 8) & 0xFF] ^ t[5][(low >> 16) & 0xFF] ^ t[4][low >> 24] ^
              t[3][high & 0xFF] ^ t[2][(high >> 8) & 0xFF] ^ t[1][(high >> 16) & 0xFF] ^ t[0][high >> 24];
    }
    for (; count > 0; --count, ++at) crc = (crc >> 8) ^ t[0][(crc ^ *at) & 0xFF];
    return ~crc;
}

}  // namespace rtl
