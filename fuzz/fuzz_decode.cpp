// Arbitrary streams and sizes into the decoder. The first four bytes are the
// unpacked size (little-endian, large sizes folded below 16 KiB, past the window size), the rest is the
// stream. Every input must end in a verdict: a return with exactly the stated
// number of bytes, or an ElzhException. The decoder asks for one byte per call
// and, on a valid stream, for at most one byte that is not there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lzh/format.h"
#include "lzh/unpack.h"

namespace {

const std::uint8_t* streamData;
std::size_t streamSize;
std::size_t streamPos;
std::size_t undelivered;
std::int64_t produced;

void Source(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    if (requested != 1) std::abort();
    delivered = 0;
    if (streamPos < streamSize) {
        buffer[0] = streamData[streamPos++];
        delivered = 1;
    } else {
        ++undelivered;
    }
}

void Sink(const std::uint8_t*, std::uint16_t count, std::uint16_t& accepted) {
    if (count != 1) std::abort();
    accepted = count;
    ++produced;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::int32_t unpackedSize;
    std::memcpy(&unpackedSize, data, 4);
    constexpr std::int32_t Fold = 1 << 14;
    if (unpackedSize > Fold) unpackedSize %= Fold;
    streamData = data + 4;
    streamSize = size - 4;
    streamPos = 0;
    undelivered = 0;
    produced = 0;
    try {
        lzh::LZHUnpack(unpackedSize, Source, Sink);
    } catch (const lzh::ElzhException&) {
        return 0;
    }
    const std::int64_t expected = unpackedSize > 0 ? unpackedSize : 0;
    if (produced != expected || undelivered > 1) std::abort();
    return 0;
}
