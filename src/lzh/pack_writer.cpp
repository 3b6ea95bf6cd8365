#include "lzh/pack_writer.h"

#include "lzh/codec_tables.h"
#include "lzh/format.h"
#include "lzh/huffman_model.h"

namespace lzh {
namespace {

void HandOver(BitWriter& writer) {
    std::uint16_t accepted = 0;
    writer.sink(writer.bytes, static_cast<std::uint16_t>(writer.byteCount), accepted);
    writer.byteCount = 0;
}

// Appends the low `count` bits of `bits` (count <= 32), the most significant first.
void PutBits(BitWriter& writer, std::uint32_t bits, int count) {
    writer.pendingBits = (writer.pendingBits << count) | bits;
    writer.pendingCount += count;
    while (writer.pendingCount >= 8) {
        writer.pendingCount -= 8;
        writer.bytes[writer.byteCount++] = static_cast<std::uint8_t>(writer.pendingBits >> writer.pendingCount);
        if (writer.byteCount == PackWriteSize) HandOver(writer);
    }
}

// The symbol's code is its leaf's path from the root. Walking up from the leaf
// yields the bits last to first, so each step's bit goes above the ones found so
// far. The model keeps the sibling property with a root weight of at most
// RescaleLimit, which bounds every path to well under 32 steps.
void WriteSymbol(BitWriter& writer, int symbol) {
    std::uint32_t code = 0;
    int length = 0;
    for (int node = Parents[NodeCount + symbol]; node != RootNode; ++length) {
        const int parent = Parents[node];
        code |= static_cast<std::uint32_t>(node == Children[parent] + 1) << length;
        node = parent;
    }
    PutBits(writer, code, length);
    UpdateHuffmanTree(static_cast<std::int16_t>(symbol));
}

}  // namespace

void StartBitWriter(BitWriter& writer, ByteSink sink) {
    writer.byteCount = 0;
    writer.pendingBits = 0;
    writer.pendingCount = 0;
    writer.sink = sink;
}

void WriteLiteral(BitWriter& writer, std::uint8_t byte) { WriteSymbol(writer, byte); }

void WriteMatch(BitWriter& writer, int length, int distance) {
    WriteSymbol(writer, SymbolOfMatchLength(length));
    const int p = distance - 1;
    const int v = p >> 6;
    PutBits(writer, (std::uint32_t{offsetTables.codeWord[v]} << 6) | (p & 0x3F), PrefixCodeLength(v) + 6);
}

void FinishBitWriter(BitWriter& writer) {
    if (writer.pendingCount > 0) PutBits(writer, 0, 8 - writer.pendingCount);
    if (writer.byteCount > 0) HandOver(writer);
}

}  // namespace lzh
