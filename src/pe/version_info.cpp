// VS_VERSIONINFO is a tree of blocks. Each block: its length in bytes (with its
// children), the length of its value, the value's type (1: text, counted in
// UTF-16 characters; 0: binary, counted in bytes), a key ending with a zero
// character, padding to 32 bits, the value, padding, then its child blocks up to
// its length. The tree that matters is four levels deep:
//   VS_VERSION_INFO (value: VS_FIXEDFILEINFO) / StringFileInfo / a string table
//   named by language and code page / "ProductName", "ProductVersion", ...
#include "pe/version_info.h"

#include <algorithm>
#include <string_view>

#include "pe/byte_reader.h"
#include "pe/display_text.h"
#include "pe/pe_error.h"
#include "pe/text_encoding.h"

namespace pe {
namespace {

constexpr std::uint64_t BlockHeaderSize = 6;
constexpr std::uint32_t FixedInfoSignature = 0xFEEF04BD;
constexpr std::uint64_t FixedInfoSize = 52;

struct Block {
    std::string key;             // UTF-8
    std::uint64_t value = 0;     // offset of the value
    std::uint64_t valueSize = 0; // its bytes, within the block
    std::uint64_t children = 0;  // offset of the first child block
    std::uint64_t end = 0;       // offset just after the block
};

std::uint64_t Aligned(std::uint64_t offset) { return (offset + 3) & ~std::uint64_t{3}; }

// The block at `offset`, which must end by `limit`.
Block ReadBlock(const ByteReader& data, std::uint64_t offset, std::uint64_t limit) {
    if (offset + BlockHeaderSize > limit) throw EPeError("version information: a block header is cut short");
    const std::uint64_t length = data.U16(offset);
    const std::uint64_t valueLength = data.U16(offset + 2);
    const bool text = data.U16(offset + 4) == 1;
    if (length < BlockHeaderSize || offset + length > limit)
        throw EPeError("version information: a block at offset " + Hex(offset) + " states " + std::to_string(length) +
                       " bytes, which do not fit its parent");
    Block block;
    block.end = offset + length;
    std::uint64_t keyEnd = offset + BlockHeaderSize;
    while (keyEnd + 2 <= block.end && data.U16(keyEnd) != 0) keyEnd += 2;
    if (keyEnd + 2 > block.end) throw EPeError("version information: a key at offset " + Hex(offset) + " has no end");
    block.key = Utf16ToUtf8(data.Bytes(offset + BlockHeaderSize, keyEnd - offset - BlockHeaderSize));
    block.value = Aligned(keyEnd + 2);
    if (block.value > block.end) block.value = block.end;
    block.valueSize = text ? 2 * valueLength : valueLength;
    if (block.valueSize > block.end - block.value)
        throw EPeError("version information: the value of \"" + ShownUtf8(block.key) + "\" runs past its block");
    block.children = Aligned(block.value + block.valueSize);
    return block;
}

// Calls `visit` for each child block of `parent`.
template <typename Visit>
void ForEachChild(const ByteReader& data, const Block& parent, Visit visit) {
    for (std::uint64_t child = parent.children; child < parent.end;) {
        const Block block = ReadBlock(data, child, parent.end);
        visit(block);
        child = Aligned(block.end);
    }
}

// A text value up to its first zero character.
std::string TextValue(const ByteReader& data, const Block& block) {
    std::uint64_t length = 0;
    while (length + 2 <= block.valueSize && data.U16(block.value + length) != 0) length += 2;
    return Utf16ToUtf8(data.Bytes(block.value, length));
}

void ReadFixedInfo(const ByteReader& data, const Block& root, VersionInfo& info) {
    if (root.valueSize < FixedInfoSize || data.U32(root.value) != FixedInfoSignature) return;
    const std::uint32_t fileMs = data.U32(root.value + 8), fileLs = data.U32(root.value + 12);
    const std::uint32_t productMs = data.U32(root.value + 16), productLs = data.U32(root.value + 20);
    info.hasFixedInfo = true;
    info.fileVersion = {static_cast<std::uint16_t>(fileMs >> 16), static_cast<std::uint16_t>(fileMs),
                        static_cast<std::uint16_t>(fileLs >> 16), static_cast<std::uint16_t>(fileLs)};
    info.productNumbers = {static_cast<std::uint16_t>(productMs >> 16), static_cast<std::uint16_t>(productMs),
                           static_cast<std::uint16_t>(productLs >> 16), static_cast<std::uint16_t>(productLs)};
}

}  // namespace

VersionInfo ParseVersionInfo(std::span<const std::uint8_t> resource) {
    const std::shared_ptr<const RangeSource> bytes = MemoryRanges({resource.begin(), resource.end()});
    const ByteReader data(*bytes);
    const Block root = ReadBlock(data, 0, data.Size());
    if (root.key != "VS_VERSION_INFO") throw EPeError("version information without the key VS_VERSION_INFO");
    VersionInfo info;
    ReadFixedInfo(data, root, info);
    bool tableRead = false;
    ForEachChild(data, root, [&](const Block& fileInfo) {
        if (fileInfo.key != "StringFileInfo") return;
        ForEachChild(data, fileInfo, [&](const Block& table) {
            if (tableRead) return;
            tableRead = true;
            ForEachChild(data, table, [&](const Block& string) {
                if (string.key == "ProductName") info.productName = TextValue(data, string);
                if (string.key == "ProductVersion") info.productVersion = TextValue(data, string);
            });
        });
    });
    return info;
}

bool ReadVersionInfo(const PeImage& image, VersionInfo& info) {
    for (const PeResource& resource : image.resources) {
        if (resource.type != VersionResourceType) continue;
        // The root block states its length in 16 bits: nothing after that belongs to it.
        info = ParseVersionInfo(ReadBytes(image, resource.fileOffset, std::min<std::uint32_t>(resource.size, 0xFFFF)));
        return true;
    }
    return false;
}

}  // namespace pe
