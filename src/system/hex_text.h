#pragma once
// Bytes as lower-case hexadecimal digits, two per byte: for digests and for
// random names.

#include <cstdint>
#include <span>
#include <string>

namespace hzl {

inline std::string LowerHex(std::span<const std::uint8_t> bytes) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t byte : bytes) {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

}  // namespace hzl
