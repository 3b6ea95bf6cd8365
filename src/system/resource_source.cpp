#include "system/resource_source.h"

#include <algorithm>
#include <cstring>

namespace hzl {
namespace {

constexpr std::size_t BlockSize = 1 << 16;

const pe::PeImage* sourceImage = nullptr;
std::uint64_t sourceNext = 0;       // file offset of the next byte to read into the block
std::uint64_t sourceLeft = 0;       // bytes of the range not yet read into the block
std::uint8_t sourceBlock[BlockSize];
std::size_t sourceBlockLength = 0;  // valid bytes in it
std::size_t sourceBlockPos = 0;     // next byte to hand out

}  // namespace

void StartResourceSource(const pe::PeImage& image, std::uint64_t offset, std::uint64_t count) {
    sourceImage = &image;
    sourceNext = offset;
    sourceLeft = count;
    sourceBlockLength = 0;
    sourceBlockPos = 0;
}

void ReadFromResource(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    delivered = 0;
    while (delivered < requested) {
        if (sourceBlockPos == sourceBlockLength) {
            if (sourceLeft == 0) return;
            sourceBlockLength = static_cast<std::size_t>(std::min<std::uint64_t>(sourceLeft, BlockSize));
            sourceImage->file->ReadAt(sourceNext, sourceBlock, sourceBlockLength);
            sourceNext += sourceBlockLength;
            sourceLeft -= sourceBlockLength;
            sourceBlockPos = 0;
        }
        const std::size_t count = std::min<std::size_t>(requested - delivered, sourceBlockLength - sourceBlockPos);
        std::memcpy(buffer + delivered, sourceBlock + sourceBlockPos, count);
        sourceBlockPos += count;
        delivered = static_cast<std::uint16_t>(delivered + count);
    }
}

}  // namespace hzl
