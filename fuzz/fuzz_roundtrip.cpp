// Arbitrary data through the encoder and back through the decoder. The first byte
// picks the level, the rest is the input. The decoder must give back exactly the
// input, with no failure; anything else aborts.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "lzh/pack.h"
#include "lzh/unpack.h"
#include "support/memory_stream.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int level = lzh::MinPackLevel + data[0] % (lzh::MaxPackLevel - lzh::MinPackLevel + 1);
    const std::uint8_t* const input = data + 1;
    const std::size_t unpackedSize = size - 1;
    memory_stream::SetInput(input, unpackedSize);
    if (lzh::LZHPack(level, memory_stream::Source, memory_stream::Sink) != unpackedSize) std::abort();
    static std::vector<std::uint8_t> stream;  // kept between runs: no allocation once it is large enough
    stream = memory_stream::Output();
    if (memory_stream::SinkFlushes() != 0) std::abort();  // the codec never flushes; that is the caller's
    memory_stream::SetInput(stream);
    lzh::LZHUnpack(static_cast<std::int32_t>(unpackedSize), memory_stream::Source, memory_stream::Sink);
    const std::vector<std::uint8_t>& output = memory_stream::Output();
    if (output.size() != unpackedSize || !std::equal(output.begin(), output.end(), input)) std::abort();
    return 0;
}
