#pragma once
// A ByteSource over bytes in memory and a ByteSink into a byte vector, for driving
// the codec from tests, fuzz targets and benchmarks. The callback types carry no
// context, so the state is file-level: one stream pair at a time, started anew by
// SetInput. The source reads the caller's bytes in place; they must outlive the
// stream.

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace memory_stream {

using Bytes = std::vector<std::uint8_t>;

inline constexpr std::size_t AnyPiece = std::numeric_limits<std::size_t>::max();

// Starts a new stream pair: the source delivers `size` bytes from `data`, at most
// `largestPiece` per request; the sink starts empty and the counters at 0.
void SetInput(const std::uint8_t* data, std::size_t size, std::size_t largestPiece = AnyPiece);
inline void SetInput(const Bytes& input, std::size_t largestPiece = AnyPiece) {
    SetInput(input.data(), input.size(), largestPiece);
}
void SetInput(Bytes&&, std::size_t = AnyPiece) = delete;  // the bytes would not outlive the stream

// Room for `bytes` of output, so that the sink does not reallocate while timed.
void ReserveOutput(std::size_t bytes);

// The sink's next call with a count from 1 up raises rtl::Exception(message).
void FailNextSinkCall(std::string message);

void Source(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered);
void Sink(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted);

const Bytes& Output();
std::size_t SourceCalls();          // requests so far, delivered or not
std::size_t UndeliveredRequests();  // requests after the input had ended
std::size_t LargestRequest();       // largest count asked of the source
std::size_t SinkCalls();            // sink calls with a count from 1 up, a failing one included
std::size_t SmallestSinkCount();    // over those calls; 0 when there were none
std::size_t LargestSinkCount();
std::size_t SinkFlushes();          // sink calls with a count of 0

}  // namespace memory_stream
