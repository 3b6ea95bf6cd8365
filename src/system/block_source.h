#pragma once
// The block loop of the tools' ByteSources (file_source.h, resource_source.h):
// reads blocks of BlockSize bytes with the reader it is given, hands them out in
// any request size, tells an observer how far it got after each block (for a
// progress meter) and refuses to deliver more than a byte limit.

#include <cstddef>
#include <cstdint>
#include <functional>

namespace hzl {

// Called with the bytes delivered so far, each time a block is read.
using ReadProgress = std::function<void(std::uint64_t deliveredBytes)>;

class BlockSource {
public:
    static constexpr std::size_t BlockSize = 1 << 16;
    // Fills `block` with up to BlockSize bytes and returns how many; 0 at the
    // end, after which it is not called again. Raises on a read failure.
    using BlockReader = std::size_t (*)(std::uint8_t* block);

    // Starts handing out what `reader` reads. Delivering more than `byteLimit`
    // bytes raises EHzlError. `onBlockRead` may be null.
    void Start(BlockReader reader, std::uint64_t byteLimit, ReadProgress onBlockRead);
    // lzh::ByteSource's work: 0 bytes delivered once the reader is at its end.
    void Read(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered);

private:
    BlockReader reader_ = nullptr;
    std::uint64_t limit_ = 0;          // most bytes to deliver
    ReadProgress progress_ = nullptr;  // told after each block read
    std::uint64_t delivered_ = 0;      // bytes handed out so far
    std::uint8_t block_[BlockSize];    // the block last read
    std::size_t blockLength_ = 0;      // valid bytes in it
    std::size_t blockPos_ = 0;         // next byte to hand out
    bool atEnd_ = false;               // a read returned 0: nothing more will come
};

}  // namespace hzl
