// Arbitrary streams and claimed sizes into the decoder. The first four bytes are the
// unpacked size (little-endian), the rest is the stream. Every input must end in a
// verdict: a return with exactly the stated number of bytes, or an ElzhException
// with at most the final match's overshoot beyond it. The decoder asks for one byte
// per call and, on a valid stream, for at most one byte that is not there.
//
// It fails as soon as a code uses a bit the source never delivered, so a claim far
// beyond the input costs no more than the input itself and sizes are taken as they
// are. What reaches the sink after the source first came up empty is bounded by
// the delivered bits the decoder still held at that moment (MostOutputAfterEnd).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "lzh/format.h"
#include "lzh/unpack.h"
#include "support/memory_stream.h"

namespace {

// The decoder tops its bit buffer up one byte at a time once 8 or fewer bits are
// left, so when the source first comes up empty it holds at most 8 delivered bits.
// They can finish the item under way (at most a match of LookaheadSize bytes) and
// code at most 7 more items of one bit each, which can only be literals: a match
// needs at least 9 more bits for its distance.
constexpr std::size_t MostOutputAfterEnd = lzh::LookaheadSize + 7;
constexpr std::size_t MostOvershoot = lzh::LookaheadSize - 1;  // a final match is never cut

constexpr std::size_t NotEnded = std::numeric_limits<std::size_t>::max();
std::size_t outputAtEnd;  // sink bytes when the source first came up short

void Source(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    memory_stream::Source(buffer, requested, delivered);
    if (delivered < requested && outputAtEnd == NotEnded) outputAtEnd = memory_stream::Output().size();
}

void Require(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::int32_t unpackedSize;
    std::memcpy(&unpackedSize, data, 4);
    memory_stream::SetInput(data + 4, size - 4);
    outputAtEnd = NotEnded;
    bool valid = true;
    try {
        lzh::LZHUnpack(unpackedSize, Source, memory_stream::Sink);
    } catch (const lzh::ElzhException&) {
        valid = false;
    }
    // One byte per call either way; the final flush is the caller's.
    Require(memory_stream::LargestRequest() <= 1 && memory_stream::LargestSinkCount() <= 1 &&
            memory_stream::SinkFlushes() == 0);
    const std::size_t produced = memory_stream::Output().size();
    const std::size_t expected = unpackedSize > 0 ? static_cast<std::size_t>(unpackedSize) : 0;
    if (valid)
        Require(produced == expected && memory_stream::UndeliveredRequests() <= 1);
    else
        Require(produced <= expected + MostOvershoot);
    if (outputAtEnd != NotEnded) Require(produced - outputAtEnd <= MostOutputAfterEnd);
    return 0;
}
