#pragma once
// Little-endian reads from a file's bytes that never go past its end. Every read
// is checked against the size with 64-bit sums, so no offset or count read from
// the file can wrap around; a read that does not fit raises EPeError. Callers
// check the ranges they are about to read with Require first, so that the
// message names the structure that is cut short; the checks inside the reads
// are the safety net.
//
// The bytes come from a RangeSource through one block of BlockSize bytes kept
// in memory: headers and directories lie close together, so most fields cost
// no read of their own, and memory stays the same whatever the file's size.

#include <cstdint>
#include <string>
#include <vector>

#include "pe/range_source.h"

namespace pe {

class ByteReader {
public:
    static constexpr std::size_t BlockSize = 1 << 16;

    explicit ByteReader(const RangeSource& source) : source_(source), size_(source.Size()) {}

    std::uint64_t Size() const { return size_; }
    bool Fits(std::uint64_t offset, std::uint64_t count) const { return offset <= size_ && count <= size_ - offset; }
    // Raises EPeError "WHAT lies past the end of the file" unless the range fits.
    void Require(std::uint64_t offset, std::uint64_t count, const std::string& what) const;

    std::uint8_t U8(std::uint64_t offset) const;
    std::uint16_t U16(std::uint64_t offset) const;
    std::uint32_t U32(std::uint64_t offset) const;
    // A copy of a range, for small structures (names, keys).
    std::vector<std::uint8_t> Bytes(std::uint64_t offset, std::uint64_t count) const;

private:
    // Copies the checked range into `out`, through the block where it fits there.
    void Copy(std::uint64_t offset, std::size_t count, std::uint8_t* out) const;

    const RangeSource& source_;
    std::uint64_t size_;
    mutable std::vector<std::uint8_t> block_;  // the bytes at blockStart_
    mutable std::uint64_t blockStart_ = 0;
};

// "0x1A2B", for offsets and addresses in messages.
std::string Hex(std::uint64_t value);

}  // namespace pe
