// Arbitrary streams and sizes into the decoder. The first four bytes are the
// unpacked size (little-endian, large sizes folded below 16 KiB, past the window
// size), the rest is the stream. Every input must end in a verdict: a return with exactly the stated
// number of bytes, or an ElzhException. The decoder asks for one byte per call
// and, on a valid stream, for at most one byte that is not there.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "lzh/format.h"
#include "lzh/unpack.h"
#include "support/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4) return 0;
    std::int32_t unpackedSize;
    std::memcpy(&unpackedSize, data, 4);
    constexpr std::int32_t Fold = 1 << 14;
    if (unpackedSize > Fold) unpackedSize %= Fold;
    memory_stream::SetInput(data + 4, size - 4);
    bool valid = true;
    try {
        lzh::LZHUnpack(unpackedSize, memory_stream::Source, memory_stream::Sink);
    } catch (const lzh::ElzhException&) {
        valid = false;
    }
    // One byte per call either way; the final flush is the caller's.
    if (memory_stream::LargestRequest() > 1 || memory_stream::LargestSinkCount() > 1 ||
        memory_stream::SinkFlushes() != 0)
        std::abort();
    const std::size_t expected = unpackedSize > 0 ? static_cast<std::size_t>(unpackedSize) : 0;
    if (valid && (memory_stream::Output().size() != expected || memory_stream::UndeliveredRequests() > 1))
        std::abort();
    return 0;
}
