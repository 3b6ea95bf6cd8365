#include "support/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace memory_stream {
namespace {

Bytes input;
std::size_t inputPos;
Bytes output;
std::size_t sourceCalls;
std::size_t largestRequest;
std::size_t largestSinkCount;
std::size_t sinkFlushes;

}  // namespace

void SetInput(Bytes bytes) {
    input = std::move(bytes);
    inputPos = 0;
    output.clear();
    sourceCalls = largestRequest = largestSinkCount = sinkFlushes = 0;
}

void Source(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    ++sourceCalls;
    largestRequest = std::max<std::size_t>(largestRequest, requested);
    const std::size_t n = std::min<std::size_t>(requested, input.size() - inputPos);
    if (n > 0) std::memcpy(buffer, input.data() + inputPos, n);
    inputPos += n;
    delivered = static_cast<std::uint16_t>(n);
}

void Sink(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted) {
    if (count == 0) {
        ++sinkFlushes;
        return;
    }
    largestSinkCount = std::max<std::size_t>(largestSinkCount, count);
    output.insert(output.end(), buffer, buffer + count);
    accepted = count;
}

const Bytes& Output() { return output; }
std::size_t SourceCalls() { return sourceCalls; }
std::size_t LargestRequest() { return largestRequest; }
std::size_t LargestSinkCount() { return largestSinkCount; }
std::size_t SinkFlushes() { return sinkFlushes; }

}  // namespace memory_stream
