#pragma once
// A ByteSource over a byte vector and a ByteSink into one, for feeding the codec
// from memory. The callback types carry no context, so the state is file-level:
// one stream pair at a time, reset by SetInput.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace memory_stream {

using Bytes = std::vector<std::uint8_t>;

// Starts a new stream pair: the source delivers `input`, the sink starts empty.
void SetInput(Bytes input);

void Source(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered);
void Sink(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted);

const Bytes& Output();
std::size_t SourceCalls();         // requests so far, delivered or not
std::size_t LargestRequest();      // largest count asked of the source
std::size_t LargestSinkCount();    // largest count handed to the sink
std::size_t SinkFlushes();         // sink calls with a count of 0

}  // namespace memory_stream
