#include "pe/byte_reader.h"

#include <cstdio>

#include "pe/pe_error.h"

namespace pe {

void ByteReader::Require(std::uint64_t offset, std::uint64_t count, const std::string& what) const {
    if (!Fits(offset, count)) throw EPeError(what + " lies past the end of the file");
}

std::uint16_t ByteReader::U16(std::uint64_t offset) const {
    const std::span<const std::uint8_t> field = Span(offset, 2);
    return static_cast<std::uint16_t>(field[0] | field[1] << 8);
}

std::uint32_t ByteReader::U32(std::uint64_t offset) const {
    const std::span<const std::uint8_t> field = Span(offset, 4);
    return static_cast<std::uint32_t>(field[0]) | static_cast<std::uint32_t>(field[1]) << 8 |
           static_cast<std::uint32_t>(field[2]) << 16 | static_cast<std::uint32_t>(field[3]) << 24;
}

std::span<const std::uint8_t> ByteReader::Span(std::uint64_t offset, std::uint64_t count) const {
    Require(offset, count, "data at offset " + Hex(offset));
    return bytes_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(count));
}

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace pe
