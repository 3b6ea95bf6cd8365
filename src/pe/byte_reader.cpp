#include "pe/byte_reader.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "pe/little_endian.h"
#include "pe/pe_error.h"

namespace pe {

void ByteReader::Require(std::uint64_t offset, std::uint64_t count, const std::string& what) const {
    if (!Fits(offset, count)) throw EPeError(what + " lies past the end of the file");
}

void ByteReader::Copy(std::uint64_t offset, std::size_t count, std::uint8_t* out) const {
    Require(offset, count, "data at offset " + Hex(offset));
    // A range larger than the block goes straight to `out` and leaves the cached bytes as they
    // were.
    if (count > BlockSize) return source_.ReadAt(offset, out, count);
    if (offset < blockStart_ || offset + count > blockStart_ + block_.size()) {
        // Aligned blocks, unless the range would straddle two of them.
        std::uint64_t start = offset & ~std::uint64_t{BlockSize - 1};
        // For 4 bytes at 0xFFFE the aligned block ends at 0x10000, too early, so the block starts
        // at 0xFFFE instead.
        if (offset + count > start + BlockSize) start = offset;
        block_.resize(static_cast<std::size_t>(std::min<std::uint64_t>(BlockSize, size_ - start)));
        blockStart_ = start;
        try {
            source_.ReadAt(start, block_.data(), block_.size());
        } catch (...) {
            // The block already has its new size and start, so without this a later read would
            // take its bytes for file content.
            block_.clear();
            throw;
        }
    }
    if (count > 0) std::memcpy(out, block_.data() + (offset - blockStart_), count);
}

std::uint8_t ByteReader::U8(std::uint64_t offset) const {
    std::uint8_t byte = 0;
    Copy(offset, 1, &byte);
    return byte;
}

std::uint16_t ByteReader::U16(std::uint64_t offset) const {
    std::uint8_t field[2];
    Copy(offset, 2, field);
    return GetU16(field, 0);
}

std::uint32_t ByteReader::U32(std::uint64_t offset) const {
    std::uint8_t field[4];
    Copy(offset, 4, field);
    return GetU32(field, 0);
}

std::vector<std::uint8_t> ByteReader::Bytes(std::uint64_t offset, std::uint64_t count) const {
    // Checked before the allocation, so a huge count raises EPeError instead of requesting that
    // much memory.
    Require(offset, count, "data at offset " + Hex(offset));
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    Copy(offset, bytes.size(), bytes.data());
    return bytes;
}

std::string Hex(std::uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

}  // namespace pe
