#include "round_trip.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <iterator>
#include <utility>

#include "lzh/pack.h"
#include "lzh/unpack.h"
#include "runtime/exception.h"

namespace {

const Bytes* input;
std::size_t inputPos;
std::size_t inputPieceSize;
PackResult packResult;
std::string sinkFailure;  // raised by the sink when not empty
Bytes* unpackOutput;

void PackSource(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    ++packResult.sourceCalls;
    packResult.largestRequest = std::max<std::size_t>(packResult.largestRequest, requested);
    const std::size_t n = std::min({std::size_t{requested}, inputPieceSize, input->size() - inputPos});
    if (n > 0) std::memcpy(buffer, input->data() + inputPos, n);
    inputPos += n;
    delivered = static_cast<std::uint16_t>(n);
}

void PackSink(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted) {
    PackResult& r = packResult;
    r.smallestSinkCount = r.sinkCalls == 0 ? count : std::min<std::size_t>(r.smallestSinkCount, count);
    r.largestSinkCount = std::max<std::size_t>(r.largestSinkCount, count);
    ++r.sinkCalls;
    if (!sinkFailure.empty()) throw rtl::Exception(std::exchange(sinkFailure, {}));
    r.stream.insert(r.stream.end(), buffer, buffer + count);
    accepted = count;
}

void UnpackSource(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    const std::size_t n = std::min<std::size_t>(requested, input->size() - inputPos);
    if (n > 0) std::memcpy(buffer, input->data() + inputPos, n);
    inputPos += n;
    delivered = static_cast<std::uint16_t>(n);
}

void UnpackSink(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted) {
    unpackOutput->insert(unpackOutput->end(), buffer, buffer + count);
    accepted = count;
}

}  // namespace

PackResult Pack(int level, const Bytes& bytes, std::size_t pieceSize) {
    packResult = PackResult{};
    input = &bytes;
    inputPos = 0;
    inputPieceSize = pieceSize;
    packResult.returnedSize = lzh::LZHPack(level, PackSource, PackSink);
    return packResult;
}

const PackResult& LastPack() { return packResult; }

void FailNextPackSink(const std::string& message) { sinkFailure = message; }

Bytes Unpack(const Bytes& stream, std::size_t unpackedSize) {
    Bytes output;
    output.reserve(unpackedSize);
    input = &stream;
    inputPos = 0;
    unpackOutput = &output;
    lzh::LZHUnpack(static_cast<std::int32_t>(unpackedSize), UnpackSource, UnpackSink);
    return output;
}

Bytes ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}
