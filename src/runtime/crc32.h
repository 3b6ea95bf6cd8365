#pragma once
// CRC-32 (the polynomial 0x04C11DB7 of zip, PNG and Ethernet, bits reflected):
// the digest the payload table records for each row. It detects every change
// of up to 32 bits in a row and every burst of errors up to 32 bits long, and
// misses other damage with a chance of 1 in 2^32: the damage of a download or
// a disk. Deliberate changes are the signature's to catch, not this digest's.

#include <cstddef>
#include <cstdint>

namespace rtl {

// The CRC-32 of `count` bytes at `bytes` following those whose CRC-32 is
// `crc` (0 for none): Crc32(b, Crc32(a)) is the CRC-32 of a then b.
std::uint32_t Crc32(const void* bytes, std::size_t count, std::uint32_t crc = 0) noexcept;

}  // namespace rtl
