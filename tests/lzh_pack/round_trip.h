#pragma once
// In-memory streams for the encoder's tests: pack a byte vector, unpack a stream.
// The callback types carry no context, so the stream state is file-level and one
// pack or unpack runs at a time.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

using Bytes = std::vector<std::uint8_t>;

struct PackResult {
    Bytes stream;
    std::uint64_t returnedSize = 0;  // what LZHPack returned
    std::size_t sinkCalls = 0;
    std::size_t smallestSinkCount = 0;  // over all sink calls
    std::size_t largestSinkCount = 0;
    std::size_t sourceCalls = 0;
    std::size_t largestRequest = 0;     // largest count asked of the source
};

// Packs `input`; the source delivers at most `pieceSize` bytes per request, so a
// small piece size makes the encoder ask again before the input has ended.
PackResult Pack(int level, const Bytes& input, std::size_t pieceSize = 32768);

// What the last Pack saw of its callbacks, also when it failed.
const PackResult& LastPack();

// The next Pack's sink raises rtl::Exception(message) on its first call.
void FailNextPackSink(const std::string& message);

// Decodes `stream` with LZHUnpack, stating `unpackedSize`.
Bytes Unpack(const Bytes& stream, std::size_t unpackedSize);

// The file's bytes; empty when it cannot be read.
Bytes ReadFile(const std::string& path);
