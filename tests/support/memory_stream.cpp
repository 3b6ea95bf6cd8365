/*
 * Plays both ends of a codec run from memory: Source hands out the input in pieces, Sink collects
 * the result, and both record call counts and sizes for the accessors. All of it shares file-level
 * variables without locking. SetInput resets them, a pending failure included, so FailNextSinkCall
 * must come after it.
 */
#include "support/memory_stream.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "runtime/exception.h"

namespace memory_stream {
namespace {

const std::uint8_t* inputData;
std::size_t inputSize;
std::size_t inputPos;
std::size_t inputPiece;
Bytes output;
std::string sinkFailure;  // raised by the next sink call when not empty
std::size_t sourceCalls;
std::size_t undeliveredRequests;
std::size_t largestRequest;
std::size_t sinkCalls;
std::size_t smallestSinkCount;
std::size_t largestSinkCount;
std::size_t sinkFlushes;

}  // namespace

void SetInput(const std::uint8_t* data, std::size_t size, std::size_t largestPiece) {
    inputData = data;
    inputSize = size;
    inputPos = 0;
    inputPiece = largestPiece;
    output.clear();
    sinkFailure.clear();
    sourceCalls = undeliveredRequests = largestRequest = 0;
    sinkCalls = smallestSinkCount = largestSinkCount = sinkFlushes = 0;
}

void ReserveOutput(std::size_t bytes) { output.reserve(bytes); }

void FailNextSinkCall(std::string message) { sinkFailure = std::move(message); }

void Source(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    ++sourceCalls;
    largestRequest = std::max<std::size_t>(largestRequest, requested);
    // With 10 bytes left, a request for 8 and pieces of at most 3, n is 3. It cannot exceed the
    // 16-bit request, so the cast below loses nothing.
    const std::size_t n = std::min({std::size_t{requested}, inputPiece, inputSize - inputPos});
    if (n > 0) std::memcpy(buffer, inputData + inputPos, n);
    // Tested before the position advances, so the request that takes the last bytes is not
    // counted.
    if (inputPos == inputSize) ++undeliveredRequests;
    inputPos += n;
    delivered = static_cast<std::uint16_t>(n);
}

void Sink(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted) {
    if (count == 0) {
        ++sinkFlushes;
        return;
    }
    // The first call sets the minimum, since the initial 0 would otherwise win; sinkCalls must
    // still be unincremented here.
    smallestSinkCount = sinkCalls == 0 ? count : std::min<std::size_t>(smallestSinkCount, count);
    largestSinkCount = std::max<std::size_t>(largestSinkCount, count);
    ++sinkCalls;
    // The exchange empties the message, so one arming fails one call, leaving output and accepted
    // untouched.
    if (!sinkFailure.empty()) throw rtl::Exception(std::exchange(sinkFailure, {}));
    output.insert(output.end(), buffer, buffer + count);
    accepted = count;
}

const Bytes& Output() { return output; }
std::size_t SourceCalls() { return sourceCalls; }
std::size_t UndeliveredRequests() { return undeliveredRequests; }
std::size_t LargestRequest() { return largestRequest; }
std::size_t SinkCalls() { return sinkCalls; }
std::size_t SmallestSinkCount() { return smallestSinkCount; }
std::size_t LargestSinkCount() { return largestSinkCount; }
std::size_t SinkFlushes() { return sinkFlushes; }

}  // namespace memory_stream
