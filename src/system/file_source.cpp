#include "system/file_source.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "system/hzl_error.h"

namespace hzl {
namespace {

constexpr std::int32_t BlockSize = 1 << 16;

platform::FileHandle sourceFile = 0;
std::uint64_t sourceLimit = 0;          // most bytes to deliver
ReadProgress sourceProgress = nullptr;  // told after each block read
std::uint64_t sourceDelivered = 0;      // bytes handed out so far
std::uint8_t sourceBlock[BlockSize];    // the block last read
std::int32_t sourceBlockLength = 0;     // valid bytes in it
std::int32_t sourceBlockPos = 0;        // next byte to hand out
bool sourceAtEnd = false;               // a read returned 0: nothing more will come

void ReadNextBlock() {
    const std::int32_t count = platform::FileRead(sourceFile, sourceBlock, BlockSize);
    if (count < 0) throw EHzlError("read error");
    sourceBlockLength = count;
    sourceBlockPos = 0;
    sourceAtEnd = count == 0;
}

}  // namespace

void StartFileSource(platform::FileHandle file, std::uint64_t byteLimit, ReadProgress onBlockRead) {
    sourceFile = file;
    sourceLimit = byteLimit;
    sourceProgress = onBlockRead;
    sourceDelivered = 0;
    sourceBlockLength = 0;
    sourceBlockPos = 0;
    sourceAtEnd = false;
}

void ReadFromFile(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    delivered = 0;
    while (delivered < requested) {
        if (sourceBlockPos == sourceBlockLength) {
            if (sourceAtEnd) return;
            ReadNextBlock();
            if (sourceProgress != nullptr) sourceProgress(sourceDelivered);
            continue;
        }
        const std::int32_t available = sourceBlockLength - sourceBlockPos;
        const auto count = static_cast<std::uint16_t>(std::min<std::int32_t>(requested - delivered, available));
        if (sourceDelivered + count > sourceLimit)
            throw EHzlError("holds more than " + std::to_string(sourceLimit) + " bytes, too many for a container");
        std::memcpy(buffer + delivered, sourceBlock + sourceBlockPos, count);
        sourceBlockPos += count;
        sourceDelivered += count;
        delivered = static_cast<std::uint16_t>(delivered + count);
    }
}

std::uint64_t FileSourceBytesDelivered() { return sourceDelivered; }

}  // namespace hzl
