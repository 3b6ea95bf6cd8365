/*
 * Ties one shared BlockSource to an open file: StartFileSource sets the file and the limit and
 * must come first, then ReadFromFile hands out bytes from blocks that ReadFileBlock reads.
 */
#include "system/file_source.h"

#include "system/hzl_error.h"

namespace hzl {
namespace {

platform::FileHandle sourceFile = 0;
BlockSource fileSource;

std::size_t ReadFileBlock(std::uint8_t* block) {
    const std::int32_t count =
        platform::FileRead(sourceFile, block, static_cast<std::int32_t>(BlockSource::BlockSize));
    // Must come before the cast, which would turn -1 into a huge size.
    if (count < 0) throw EHzlError("read error");
    return static_cast<std::size_t>(count);
}

}  // namespace

void StartFileSource(platform::FileHandle file, std::uint64_t byteLimit, ReadProgress onBlockRead) {
    sourceFile = file;
    fileSource.Start(ReadFileBlock, byteLimit, onBlockRead);
}

void ReadFromFile(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    fileSource.Read(buffer, requested, delivered);
}

}  // namespace hzl
