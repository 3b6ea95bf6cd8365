/*
 * Replays the adaptive Huffman decoding of a stream, but records each literal or match instead of
 * producing bytes. A bit reader feeds a walk down the shared model tables, which are allocated and
 * initialised before the first symbol and released after the last.
 */
#include "item_trace.h"

#include "lzh/codec_tables.h"
#include "lzh/format.h"
#include "lzh/huffman_model.h"

namespace {

class BitReader {
public:
    explicit BitReader(const Bytes& bytes) : bytes_(bytes) {}

    // Bits past the end read as 0, as in the decoder.
    unsigned Read(int count) {
        unsigned value = 0;
        for (int k = 0; k < count; ++k, ++bit_) {
            const std::size_t byte = bit_ / 8;
            const unsigned b = byte < bytes_.size() ? (bytes_[byte] >> (7 - bit_ % 8)) & 1u : 0u;
            value = (value << 1) | b;
        }
        return value;
    }

    // Reads the prefix code word bit by bit until the bits read so far are a
    // whole word, then the 6 plain bits.
    int ReadDistance() {
        unsigned code = Read(3);
        int length = 3;
        // Zero-pads the bits so far to an 8-bit table index. Bits 000 then 000000 give (0 << 6 |
        // 0) + 1, distance 1.
        const auto word = [&] { return lzh::OffsetHighBits[code << (8 - length)]; };
        while (lzh::PrefixCodeLength(word()) != length) code = (code << 1) | Read(1), ++length;
        return (word() << 6 | static_cast<int>(Read(6))) + 1;
    }

private:
    const Bytes& bytes_;
    std::size_t bit_ = 0;
};

}  // namespace

std::vector<Item> TraceItems(const Bytes& stream, std::size_t unpackedSize) {
    std::vector<Item> items;
    BitReader reader(stream);
    lzh::AllocateCodecTables();
    lzh::InitHuffmanTree();
    for (std::uint64_t produced = 0; produced < unpackedSize;) {
        // Values from NodeCount up are leaves; a smaller one indexes a pair of children, and the
        // next bit picks one.
        int node = lzh::Children[lzh::RootNode];
        while (node < lzh::NodeCount) node = lzh::Children[node + static_cast<int>(reader.Read(1))];
        const int symbol = node - lzh::NodeCount;
        // Adapts the tree after each symbol, or the next code would be walked in the wrong tree.
        lzh::UpdateHuffmanTree(static_cast<std::int16_t>(symbol));
        const Item item = symbol < lzh::FirstLengthSymbol
                              ? Item{produced, 1, 0}
                              : Item{produced, lzh::MatchLengthOfSymbol(symbol), reader.ReadDistance()};
        items.push_back(item);
        // A final match counts whole, so this may pass unpackedSize.
        produced += static_cast<std::uint64_t>(item.length);
    }
    lzh::ReleaseCodecTables();
    return items;
}
