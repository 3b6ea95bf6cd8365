/*
 * Builds container files in memory: SampleContent makes repeatable bytes, PackedContainer runs
 * such bytes through the encoder, and Container joins header and stream.
 */
#include "containers.h"

#include <algorithm>
#include <cstring>
#include <random>

#include "compress/container_format.h"
#include "lzh/pack.h"
#include "support/memory_stream.h"

namespace compress_test {
Bytes Container(std::int32_t unpackedSize, const Bytes& stream) {
    const compress::ContainerHeader header = compress::EncodeContainerHeader(unpackedSize);
    Bytes out(header.size() + stream.size());
    // The inner copy returns the position just past the header, which is where the stream begins.
    std::copy(stream.begin(), stream.end(), std::copy(header.begin(), header.end(), out.begin()));
    return out;
}

Bytes PackedContainer(const Bytes& content) {
    memory_stream::SetInput(content);
    lzh::LZHPack(lzh::DefaultPackLevel, memory_stream::Source, memory_stream::Sink);
    return Container(static_cast<std::int32_t>(content.size()), memory_stream::Output());
}

Bytes SampleContent(std::size_t size) {
    static const char* const words[] = {"setup ", "file ", "expand ", "buffer ", "the ", "of ", "\r\n"};
    // The fixed seed makes calls with the same size return equal bytes.
    std::mt19937 random(12345);
    Bytes out;
    while (out.size() < size) {
        if (random() % 4 == 0) {
            out.push_back(static_cast<std::uint8_t>(random()));
        } else {
            const char* const word = words[random() % std::size(words)];
            out.insert(out.end(), word, word + std::strlen(word));
        }
    }
    // The last word may overshoot: for size 3, a first word "setup " gives 6 bytes, cut here to
    // "set".
    out.resize(size);
    return out;
}

}  // namespace compress_test
