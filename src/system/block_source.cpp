/*
 * Turns a reader of whole blocks into a source of any request size. Read empties the current block
 * before it fetches the next, and Start must come first, as it supplies the reader.
 */
#include "system/block_source.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "system/hzl_error.h"

namespace hzl {

void BlockSource::Start(BlockReader reader, std::uint64_t byteLimit, ReadProgress onBlockRead) {
    reader_ = reader;
    limit_ = byteLimit;
    progress_ = onBlockRead;
    delivered_ = 0;
    blockLength_ = 0;
    blockPos_ = 0;
    atEnd_ = false;
}

void BlockSource::Read(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    delivered = 0;
    while (delivered < requested) {
        if (blockPos_ == blockLength_) {
            if (atEnd_) return;
            blockLength_ = reader_(block_);
            blockPos_ = 0;
            atEnd_ = blockLength_ == 0;
            // Counts only bytes already handed out, so the first call reports 0, not the block
            // just read.
            if (progress_ != nullptr) progress_(delivered_);
            continue;
        }
        const auto count = static_cast<std::uint16_t>(
            std::min<std::size_t>(static_cast<std::size_t>(requested - delivered), blockLength_ - blockPos_));
        // Checked before the copy: with a limit of 100 and 90 delivered, 10 more pass and 11
        // raise.
        if (delivered_ + count > limit_)
            throw EHzlError("holds more than " + std::to_string(limit_) + " bytes, too many for a container");
        std::memcpy(buffer + delivered, block_ + blockPos_, count);
        blockPos_ += count;
        delivered_ += count;
        delivered = static_cast<std::uint16_t>(delivered + count);
    }
}

}  // namespace hzl
