#pragma once
// The encoder's output: items coded as the decoder reads them, packed most
// significant bit first into blocks that go to the sink.
//
// A literal or a match length is coded by its path in the adaptive model
// (huffman_model.h), and the model is updated after every symbol exactly as the
// decoder updates it. A distance follows its match's length as the prefix code of
// its upper 6 bits and 6 plain bits.

#include <cstdint>

#include "lzh/byte_stream.h"

namespace lzh {

inline constexpr int PackWriteSize = 32768;  // bytes handed to the sink per full block

struct BitWriter {
    std::uint8_t bytes[PackWriteSize];  // whole bytes not yet handed to the sink
    std::int32_t byteCount;             // bytes held in `bytes`
    std::uint64_t pendingBits;          // bits of the unfinished byte, right-aligned
    int pendingCount;                   // 0..7
    ByteSink sink;
};

void StartBitWriter(BitWriter& writer, ByteSink sink);

void WriteLiteral(BitWriter& writer, std::uint8_t byte);

// `length` is MinMatchLength..LookaheadSize, `distance` 1..RingSize.
void WriteMatch(BitWriter& writer, int length, int distance);

// Pads the last byte with zero bits and hands over what is held; the sink is not
// called when nothing is held.
void FinishBitWriter(BitWriter& writer);

}  // namespace lzh
