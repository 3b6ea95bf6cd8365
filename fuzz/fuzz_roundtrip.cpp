// Arbitrary data through the encoder and back through the decoder. The first byte
// picks the level, the rest is the input. The decoder must give back exactly the
// input, with no failure; anything else aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "lzh/pack.h"
#include "lzh/unpack.h"

namespace {

// The codec's callbacks carry no context: one stream pair at a time.
const std::uint8_t* sourceData;
std::size_t sourceSize;
std::size_t sourcePos;
std::vector<std::uint8_t> sinkBytes;

void Source(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    const std::size_t n = std::min<std::size_t>(requested, sourceSize - sourcePos);
    if (n > 0) std::memcpy(buffer, sourceData + sourcePos, n);
    sourcePos += n;
    delivered = static_cast<std::uint16_t>(n);
}

void Sink(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted) {
    if (count == 0) std::abort();  // the codec never flushes; that is the caller's
    sinkBytes.insert(sinkBytes.end(), buffer, buffer + count);
    accepted = count;
}

std::vector<std::uint8_t> Run(const std::uint8_t* data, std::size_t size, void (*code)(void)) {
    sourceData = data;
    sourceSize = size;
    sourcePos = 0;
    sinkBytes.clear();
    code();
    return sinkBytes;
}

int level;
std::size_t unpackedSize;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    level = lzh::MinPackLevel + data[0] % (lzh::MaxPackLevel - lzh::MinPackLevel + 1);
    const std::uint8_t* const input = data + 1;
    unpackedSize = size - 1;
    const std::vector<std::uint8_t> stream = Run(input, unpackedSize, [] {
        if (lzh::LZHPack(level, Source, Sink) != unpackedSize) std::abort();
    });
    const std::vector<std::uint8_t> output = Run(stream.data(), stream.size(), [] {
        lzh::LZHUnpack(static_cast<std::int32_t>(unpackedSize), Source, Sink);
    });
    if (output.size() != unpackedSize || !std::equal(output.begin(), output.end(), input)) std::abort();
    return 0;
}
