#pragma once
// Little-endian reads from a file's bytes that never go past its end. Every read
// is checked against the size with 64-bit sums, so no offset or count read from
// the file can wrap around; a read that does not fit raises EPeError. Callers
// check the ranges they are about to read with Require first, so that the
// message names the structure that is cut short; the checks inside the reads
// are the safety net.

#include <cstdint>
#include <span>
#include <string>

namespace pe {

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::uint64_t Size() const { return bytes_.size(); }
    bool Fits(std::uint64_t offset, std::uint64_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }
    // Raises EPeError "WHAT lies past the end of the file" unless the range fits.
    void Require(std::uint64_t offset, std::uint64_t count, const std::string& what) const;

    std::uint8_t U8(std::uint64_t offset) const { return Span(offset, 1)[0]; }
    std::uint16_t U16(std::uint64_t offset) const;
    std::uint32_t U32(std::uint64_t offset) const;
    std::span<const std::uint8_t> Span(std::uint64_t offset, std::uint64_t count) const;

private:
    std::span<const std::uint8_t> bytes_;
};

// "0x1A2B", for offsets and addresses in messages.
std::string Hex(std::uint64_t value);

}  // namespace pe
