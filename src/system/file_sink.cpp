/*
 * Gathers writes of any size into one 64 KiB block, which goes to the file once it is full and
 * more bytes come, or on a flush. The file must be set first and the sink flushed last, or the
 * final bytes never reach it.
 */
#include "system/file_sink.h"

#include <cstring>

#include "system/hzl_error.h"

namespace hzl {
namespace {

constexpr std::int32_t BlockSize = 1 << 16;

platform::FileHandle sinkFile = 0;
std::string sinkPath;               // for messages
std::uint8_t sinkBlock[BlockSize];  // bytes not yet written
std::int32_t sinkBlockLength = 0;

}  // namespace

void StartFileSink(platform::FileHandle file, const std::string& path) {
    sinkFile = file;
    sinkPath = path;
    sinkBlockLength = 0;
}

void FlushFileSink() {
    if (sinkBlockLength == 0) return;
    if (platform::FileWrite(sinkFile, sinkBlock, sinkBlockLength) != sinkBlockLength)
        throw EHzlError("cannot write " + sinkPath + " (disk full or I/O error)");
    sinkBlockLength = 0;
}

void WriteToFile(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted) {
    if (count == 0) {
        FlushFileSink();
        return;
    }
    std::uint16_t taken = 0;
    // With 65000 bytes held and 1000 given, 536 fill the block, it is written out, and the other
    // 464 start the next one.
    while (taken < count) {
        if (sinkBlockLength == BlockSize) FlushFileSink();
        const std::int32_t room = BlockSize - sinkBlockLength;
        const std::int32_t part = count - taken < room ? count - taken : room;
        std::memcpy(sinkBlock + sinkBlockLength, buffer + taken, static_cast<std::size_t>(part));
        sinkBlockLength += part;
        taken = static_cast<std::uint16_t>(taken + part);
    }
    accepted = count;
}

}  // namespace hzl
