#include "system/resource_source.h"

#include <algorithm>

#include "system/block_source.h"

namespace hzl {
namespace {

const pe::PeImage* sourceImage = nullptr;
std::uint64_t sourceNext = 0;  // file offset of the next byte to read into the block
std::uint64_t sourceLeft = 0;  // bytes of the range not yet read into the block
BlockSource rangeSource;

// The range's next block; 0 bytes, without a read, once all of it is read.
std::size_t ReadRangeBlock(std::uint8_t* block) {
    const auto length = static_cast<std::size_t>(std::min<std::uint64_t>(sourceLeft, BlockSource::BlockSize));
    if (length == 0) return 0;
    sourceImage->file->ReadAt(sourceNext, block, length);
    sourceNext += length;
    sourceLeft -= length;
    return length;
}

}  // namespace

void StartResourceSource(const pe::PeImage& image, std::uint64_t offset, std::uint64_t count) {
    sourceImage = &image;
    sourceNext = offset;
    sourceLeft = count;
    rangeSource.Start(ReadRangeBlock, UINT64_MAX, nullptr);
}

void ReadFromResource(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    rangeSource.Read(buffer, requested, delivered);
}

}  // namespace hzl
