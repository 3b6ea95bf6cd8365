#include "lzh/unpack.h"

#include <algorithm>
#include <cstring>

#include "lzh/codec_tables.h"
#include "lzh/format.h"
#include "lzh/huffman_model.h"

namespace lzh {
namespace {

// Bookkeeping for the verdict, reset by each LZHUnpack. Every fetch puts 8 bits
// into BitBuffer, delivered or not; a fetch that delivered nothing starts the
// stretch of made-up zero bits.
inline constexpr std::uint64_t NoMissingBit = ~std::uint64_t{0};
std::uint64_t FetchedBits;       // bits put into BitBuffer so far
std::uint64_t FirstMissingBit;   // stream position of the first made-up bit

// Tops BitBuffer up to 9..16 valid bits, one source byte at a time; bytes the
// source does not deliver read as zero.
inline void Refill(ByteSource source) {
    while (BitCount <= 8) {
        std::uint8_t byte = 0;
        std::uint16_t delivered = 0;
        source(&byte, 1, delivered);
        if (delivered != 1) {
            byte = 0;
            if (FirstMissingBit == NoMissingBit) FirstMissingBit = FetchedBits;
        }
        BitBuffer = static_cast<std::uint16_t>(BitBuffer | (byte << (8 - BitCount)));
        BitCount = static_cast<std::uint8_t>(BitCount + 8);
        FetchedBits += 8;
    }
}

inline unsigned ReadBit(ByteSource source) {
    Refill(source);
    const unsigned bit = BitBuffer >> 15;
    BitBuffer = static_cast<std::uint16_t>(BitBuffer << 1);
    --BitCount;
    return bit;
}

inline unsigned ReadOctet(ByteSource source) {
    Refill(source);
    const unsigned octet = BitBuffer >> 8;
    BitBuffer = static_cast<std::uint16_t>(BitBuffer << 8);
    BitCount = static_cast<std::uint8_t>(BitCount - 8);
    return octet;
}

// Raises the verdict once a code has used a bit that the source never delivered:
// what such a code decodes to is made up, so nothing of it may reach the sink.
inline void CheckBitsDelivered() {
    if (FetchedBits - BitCount > FirstMissingBit) throw ElzhException("LZH : Unexpected end of compressed data");
}

// Walks the tree from the root, one bit per level, and updates the model.
std::uint16_t DecodeSymbol(ByteSource source) {
    int n = Children[RootNode];
    while (n < NodeCount) n = Children[n + static_cast<int>(ReadBit(source))];
    CheckBitsDelivered();
    const auto symbol = static_cast<std::int16_t>(n - NodeCount);
    UpdateHuffmanTree(symbol);
    return static_cast<std::uint16_t>(symbol);
}

// The first 8 bits select the upper 6 bits of p and the prefix code's length; the
// remaining bits of the prefix and the 6 plain bits are shifted in behind them,
// which leaves the plain bits at the bottom.
std::uint16_t DecodeMatchOffset(ByteSource source) {
    unsigned b = ReadOctet(source);
    const unsigned high = OffsetHighBits[b];
    const int length = OffsetCodeLength[b];
    for (int k = 0; k < length - 2; ++k) b = ((b << 1) + ReadBit(source)) & 0xFFFF;
    CheckBitsDelivered();
    return static_cast<std::uint16_t>((high << 6) | (b & 0x3F));
}

void DecodeItems(std::int32_t unpackedSize, ByteSource source, ByteSink sink) {
    InitHuffmanTree();
    // The initial window: spaces up to the first write position; the positions
    // behind it are given a fixed value, though no valid stream reads them.
    std::memset(RingBuffer, InitialRingByte, InitialRingPos);
    std::memset(RingBuffer + InitialRingPos, 0, RingSize - InitialRingPos);
    unsigned ringPos = InitialRingPos;
    std::int64_t outputCount = 0;
    FetchedBits = 0;
    FirstMissingBit = NoMissingBit;

    // Sink first, window after: a byte whose hand-over failed is not stored.
    auto emit = [&](std::uint8_t byte) {
        std::uint16_t accepted;
        sink(&byte, 1, accepted);
        RingBuffer[ringPos] = byte;
        ringPos = (ringPos + 1) & RingMask;
        ++outputCount;
    };

    while (outputCount < unpackedSize) {
        const std::uint16_t symbol = DecodeSymbol(source);
        if (symbol < FirstLengthSymbol) {
            emit(static_cast<std::uint8_t>(symbol));
            continue;
        }
        const unsigned distance = DecodeMatchOffset(source) + 1u;
        const unsigned start = (ringPos - distance) & RingMask;
        const int length = MatchLengthOfSymbol(symbol);
        // Byte by byte, so that a match may repeat the bytes it is producing.
        for (int k = 0; k < length; ++k) emit(RingBuffer[(start + static_cast<unsigned>(k)) & RingMask]);
    }

    if (outputCount > std::max<std::int64_t>(unpackedSize, 0)) throw ElzhException("LZH : Compressed data longer than its stated size");
}

}  // namespace

void LZHUnpack(std::int32_t unpackedSize, ByteSource source, ByteSink sink) {
    AllocateCodecTables();
    try {
        DecodeItems(unpackedSize, source, sink);
    } catch (...) {
        // A failure to give the storage back takes the place of the decoding's own.
        ReleaseCodecTables();
        throw;
    }
    ReleaseCodecTables();
}

}  // namespace lzh
