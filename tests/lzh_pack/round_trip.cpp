/*
 * Runs LZHPack and LZHUnpack over the shared memory_stream callbacks, loading the input before
 * each run and copying the output afterwards. A pack's figures go into one file-level result,
 * which Pack returns by value and LastPack exposes by reference, so the next Pack changes what
 * that reference shows.
 */
#include "round_trip.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "lzh/pack.h"
#include "lzh/unpack.h"
#include "support/memory_stream.h"

namespace {

PackResult packResult;

// What the shared stream pair saw of the pack so far.
void RecordPack() {
    packResult.stream = memory_stream::Output();
    packResult.sinkCalls = memory_stream::SinkCalls();
    packResult.smallestSinkCount = memory_stream::SmallestSinkCount();
    packResult.largestSinkCount = memory_stream::LargestSinkCount();
    packResult.sourceCalls = memory_stream::SourceCalls();
    packResult.largestRequest = memory_stream::LargestRequest();
}

std::string sinkFailure;  // for the next Pack's sink, when not empty

}  // namespace

PackResult Pack(int level, const Bytes& bytes, std::size_t pieceSize) {
    packResult = PackResult{};
    memory_stream::SetInput(bytes, pieceSize);
    // The exchange empties the message before the pack starts, so one request fails one Pack.
    if (!sinkFailure.empty()) memory_stream::FailNextSinkCall(std::exchange(sinkFailure, {}));
    try {
        packResult.returnedSize = lzh::LZHPack(level, memory_stream::Source, memory_stream::Sink);
    } catch (...) {
        // Recorded before the rethrow so that LastPack has the counters of a failed pack;
        // returnedSize then stays 0.
        RecordPack();
        throw;
    }
    RecordPack();
    return packResult;
}

const PackResult& LastPack() { return packResult; }

void FailNextPackSink(const std::string& message) { sinkFailure = message; }

Bytes Unpack(const Bytes& stream, std::size_t unpackedSize) {
    memory_stream::SetInput(stream);
    memory_stream::ReserveOutput(unpackedSize);
    lzh::LZHUnpack(static_cast<std::int32_t>(unpackedSize), memory_stream::Source, memory_stream::Sink);
    return memory_stream::Output();
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
