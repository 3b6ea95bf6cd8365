// The checksum the optional header stores: the file read as little-endian 16-bit
// words (an odd last byte as a word of its own), with the four bytes of the
// stored checksum taken as zero, summed with the carries folded back in, plus
// the file's length in bytes.
#include "pe/pe_image.h"

namespace pe {

std::uint32_t ComputeCheckSum(const PeImage& image) {
    const std::vector<std::uint8_t>& bytes = *image.fileBytes;
    const auto byteAt = [&](std::uint64_t offset) -> std::uint32_t {
        const bool inStoredSum = offset >= image.checkSumOffset && offset - image.checkSumOffset < 4;
        return offset < bytes.size() && !inStoredSum ? bytes[offset] : 0;
    };
    std::uint64_t sum = 0;
    for (std::uint64_t offset = 0; offset < bytes.size(); offset += 2) {
        sum += byteAt(offset) | byteAt(offset + 1) << 8;
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + bytes.size());
}

}  // namespace pe
