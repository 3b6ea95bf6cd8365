// The checksum the optional header stores: the file read as little-endian 16-bit
// words (an odd last byte as a word of its own), with the four bytes of the
// stored checksum taken as zero, summed with the carries folded back in, plus
// the file's length in bytes. The file is read in chunks of an even size, so
// that no word straddles two of them.
#include "pe/pe_image.h"

namespace pe {

std::uint32_t ComputeCheckSum(const PeImage& image) {
    static_assert(StreamChunkSize % 2 == 0);
    std::uint64_t sum = 0;
    std::uint64_t offset = 0;
    StreamBytes(image, 0, image.fileSize, [&](std::span<const std::uint8_t> chunk) {
        for (std::size_t i = 0; i < chunk.size(); i += 2, offset += 2) {
            const auto byteAt = [&](std::size_t index) -> std::uint32_t {
                const std::uint64_t at = offset + (index - i);
                const bool inStoredSum = at >= image.checkSumOffset && at - image.checkSumOffset < 4;
                return index < chunk.size() && !inStoredSum ? chunk[index] : 0;
            };
            sum += byteAt(i) | byteAt(i + 1) << 8;
            sum = (sum & 0xFFFF) + (sum >> 16);
        }
    });
    sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + image.fileSize);
}

}  // namespace pe
