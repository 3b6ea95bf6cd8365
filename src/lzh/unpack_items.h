#pragma once
// The decoder itself, written once for any pair of callbacks. LZHUnpack
// (unpack.cpp) instantiates it with the function pointers it is given;
// LZHUnpackWith (unpack_with.h) with callbacks named at compile time, whose
// one-byte paths the compiler can then inline into the loop. Internal to the lzh
// module and to those two entry points.
//
// The bit buffer, its counters, the window position and the output count live in
// locals while the loop runs, so that the compiler can keep them in registers.
// The module's BitBuffer and BitCount get the locals' values when the loop ends;
// in between nothing can look at them: they are declared in this module's own
// header, the callbacks are not part of the module, and the module runs one
// decoding at a time. The window and the model arrays are written in place, as
// each step happens.

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "lzh/code_prefixes.h"
#include "lzh/codec_tables.h"
#include "lzh/format.h"
#include "lzh/huffman_model.h"

namespace lzh::unpack_items {

// The stream's bits, fetched one source byte at a time as the format's bit input
// fetches them: before reading a bit or an octet with 8 or fewer bits at hand.
// After a code that input holds 8 to 15 bits, which fixes how many bytes it has
// fetched by then. Between two codes nothing reaches the sink and nothing raises
// the verdict, so within a code the fetches may come at any point as long as
// every code ends with 8 to 15 bits at hand: then the source sees the same calls,
// in the same order among the sink's. So a code reads without a test per read:
// a symbol's first PrefixBits (at most 8) are at hand when it begins; a longer
// code always needs a byte, fetched before its remaining bits are read one at a
// time; a distance code (9 to 14 bits) always needs one, fetched before it, and
// at most one more, at its end.
//
// A fetch that delivers nothing puts 8 zero bits into the buffer all the same.
// From the first of them on, every bit fetched is made up (a source that has
// ended delivers nothing more); a code that used one of them decoded made-up bits.
inline constexpr unsigned NotDelivered = 0x100;

// The next source byte, or NotDelivered.
template <typename Source>
[[gnu::always_inline]] inline unsigned NextByte(Source source) {
    std::uint8_t byte = 0;
    std::uint16_t delivered = 0;
    source(&byte, 1, delivered);
    return delivered == 1 ? byte : NotDelivered;
}

template <typename Source>
class BitInput {
public:
    explicit BitInput(Source source) : source_(source) {}

    // The first byte: 8 bits at hand before the first code, as after any other.
    void Start() { Fetch(); }

    // The next `n` bits, 1..16, without taking them; valid for as many as are at hand.
    [[gnu::always_inline]] unsigned Peek(int n) const { return bits_ >> (32 - n); }

    // Takes `n` bits that are at hand.
    [[gnu::always_inline]] void Take(int n) {
        bits_ <<= n;
        count_ -= static_cast<std::uint32_t>(n);
    }

    // The next bit, fetched first when none is at hand.
    [[gnu::always_inline]] unsigned Bit() {
        if (count_ == 0) Fetch();
        const unsigned bit = bits_ >> 31;
        Take(1);
        return bit;
    }

    // Appends the next source byte to the buffer, which holds at most 16 bits.
    [[gnu::always_inline]] void Fetch() {
        unsigned byte = NextByte(source_);
        if (byte == NotDelivered || madeUp_ != 0) {
            byte = 0;
            madeUp_ += 8;
        }
        bits_ |= byte << (24 - count_);
        count_ += 8;
    }

    // Ends a code: 8 to 15 bits at hand, as the format's bit input would hold;
    // then raises the verdict when the code used a bit that was never delivered:
    // what it decodes to is made up, and nothing of it may reach the sink.
    [[gnu::always_inline]] void EndCode() {
        if (count_ < 8) Fetch();
        if (count_ < madeUp_) throw ElzhException("LZH : Unexpected end of compressed data");
    }

    // The buffer as the module keeps it between steps: the next bit in bit 15.
    std::uint16_t Buffer() const { return static_cast<std::uint16_t>(bits_ >> 16); }
    std::uint8_t Count() const { return static_cast<std::uint8_t>(count_); }

private:
    Source source_;
    std::uint32_t bits_ = 0;    // fetched, unread bits; the next one in bit 31
    std::uint32_t count_ = 0;   // valid bits at the top of bits_, 0..24
    std::uint32_t madeUp_ = 0;  // how many of them, the last ones, were never delivered
};

// Walks the code's top levels in one step through the prefix table, the rest one
// bit per level, and updates the model. The walk ends at the symbol's leaf, so
// the update starts there instead of looking the leaf up by the symbol, and the
// code's length tells it how far the climb back to the root goes.
template <typename Source>
[[gnu::always_inline]] inline std::uint16_t DecodeSymbol(BitInput<Source>& input) {
    const std::int16_t* const children = Children;
    const PrefixStep step = CodePrefixes()[input.Peek(PrefixBits)];
    input.Take(step.bits);
    std::ptrdiff_t node = step.position;
    std::ptrdiff_t n = children[node];
    int depth = step.bits;
    if (n < NodeCount) {
        // A longer code leaves fewer than 8 of the at most 15 bits it began with,
        // so the format's input fetches during it: the byte comes now.
        input.Fetch();
        for (; n < NodeCount; ++depth) {
            node = n + static_cast<std::ptrdiff_t>(input.Bit());
            n = children[node];
        }
    }
    input.EndCode();
    const auto symbol = static_cast<std::int16_t>(n - NodeCount);
    UpdateDecodedHuffmanTree(node, depth);
    return static_cast<std::uint16_t>(symbol);
}

// The first 8 bits select the upper 6 bits of p and the prefix code's length L;
// the remaining L - 2 bits of the code and the 6 plain bits follow, taken at
// once: p's lower 6 bits are the last 6 of them.
template <typename Source>
[[gnu::always_inline]] inline std::uint16_t DecodeMatchOffset(BitInput<Source>& input) {
    input.Fetch();  // 16 to 23 bits at hand, at least 9 of them needed
    const unsigned b = input.Peek(8);
    input.Take(8);
    const int rest = OffsetCodeLength[b] - 2;
    const unsigned low = (b << rest | input.Peek(rest)) & 0x3F;
    input.Take(rest);
    input.EndCode();
    return static_cast<std::uint16_t>((OffsetHighBits[b] << 6) | low);
}

// The space of a sink that offers none (byte_stream.h's SinkSpace).
struct NoSinkSpace {
    std::uint8_t* operator()(std::uint16_t) const { return nullptr; }
};

template <typename Source, typename Sink, typename Space>
void DecodeItems(std::int32_t unpackedSize, Source source, Sink sink, Space space) {
    InitHuffmanTree();
    std::uint8_t* const ring = RingBuffer;
    // The initial window: spaces up to the first write position; the positions
    // behind it are given a fixed value, though no valid stream reads them.
    std::fill(ring, ring + InitialRingPos, InitialRingByte);
    std::fill(ring + InitialRingPos, ring + RingSize, std::uint8_t{0});
    unsigned ringPos = InitialRingPos;
    std::int64_t outputCount = 0;
    BitInput<Source> input(source);
    if (outputCount < unpackedSize) input.Start();

    // Sink first, window after: a byte whose hand-over failed is not stored.
    auto emit = [&](std::uint8_t byte) {
        std::uint16_t accepted;
        sink(&byte, 1, accepted);
        ring[ringPos] = byte;
        ringPos = (ringPos + 1) & RingMask;
    };

    while (outputCount < unpackedSize) {
        const std::uint16_t symbol = DecodeSymbol(input);
        if (symbol < FirstLengthSymbol) {
            emit(static_cast<std::uint8_t>(symbol));
            ++outputCount;
            continue;
        }
        const unsigned distance = DecodeMatchOffset(input) + 1u;
        const unsigned start = (ringPos - distance) & RingMask;
        const int length = MatchLengthOfSymbol(symbol);
        // Byte by byte, so that a match may repeat the bytes it is producing. When
        // neither run wraps around the window and the sink has room for the whole
        // match, no hand-over can fail: the bytes go to the window and to the sink's
        // room in one pass.
        const bool wraps = start + static_cast<unsigned>(length) > RingSize || ringPos + static_cast<unsigned>(length) > RingSize;
        std::uint8_t* const placed = wraps ? nullptr : space(static_cast<std::uint16_t>(length));
        if (placed != nullptr) {
            for (int k = 0; k < length; ++k) {
                const std::uint8_t byte = ring[start + static_cast<unsigned>(k)];
                ring[ringPos + static_cast<unsigned>(k)] = byte;
                placed[k] = byte;
            }
            ringPos = (ringPos + static_cast<unsigned>(length)) & RingMask;
        } else {
            for (int k = 0; k < length; ++k) emit(ring[(start + static_cast<unsigned>(k)) & RingMask]);
        }
        outputCount += length;
    }
    BitBuffer = input.Buffer();
    BitCount = input.Count();

    if (outputCount > std::max<std::int64_t>(unpackedSize, 0)) throw ElzhException("LZH : Compressed data longer than its stated size");
}

// Obtains the working storage, decodes, and gives the storage back on every path.
template <typename Source, typename Sink, typename Space = NoSinkSpace>
void Unpack(std::int32_t unpackedSize, Source source, Sink sink, Space space = {}) {
    AllocateCodecTables();
    try {
        DecodeItems(unpackedSize, source, sink, space);
    } catch (...) {
        // A failure to give the storage back takes the place of the decoding's own.
        ReleaseCodecTables();
        throw;
    }
    ReleaseCodecTables();
}

}  // namespace lzh::unpack_items
