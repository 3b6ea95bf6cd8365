#include "pe/version_writer.h"

#include "pe/little_endian.h"
#include "pe/pe_error.h"

namespace pe {
namespace {

constexpr std::uint32_t FixedInfoSignature = 0xFEEF04BD;
constexpr std::size_t FixedInfoSize = 52;
constexpr unsigned MaxDepth = 8;

struct Block {
    std::u16string key;
    std::uint16_t type = 0;          // 1: the value is text, 0: bytes
    // Kept beside `value` because its unit depends on `type`; whoever replaces the value must
    // update both, as SetText does.
    std::uint16_t valueLength = 0;   // as stated: characters for text, bytes otherwise
    std::vector<std::uint8_t> value;
    std::vector<Block> children;
};

std::size_t Aligned4(std::size_t value) { return (value + 3) & ~std::size_t{3}; }

Block ParseBlock(std::span<const std::uint8_t> bytes, unsigned depth) {
    if (depth > MaxDepth) throw EPeError("version information nested deeper than " + std::to_string(MaxDepth));
    if (bytes.size() < 6) throw EPeError("version information: a block is cut short");
    const std::size_t length = GetU16(bytes, 0);
    if (length < 6 || length > bytes.size()) throw EPeError("version information: a block's length does not fit");
    bytes = bytes.first(length);
    Block block;
    block.valueLength = GetU16(bytes, 2);
    block.type = GetU16(bytes, 4);
    std::size_t at = 6;
    for (;; at += 2) {
        if (at + 2 > bytes.size()) throw EPeError("version information: a key has no end");
        const std::uint16_t unit = GetU16(bytes, at);
        if (unit == 0) break;
        block.key += static_cast<char16_t>(unit);
    }
    at = Aligned4(at + 2);
    const std::size_t valueBytes = block.type == 1 ? 2u * block.valueLength : block.valueLength;
    if (at > bytes.size() || valueBytes > bytes.size() - at) throw EPeError("version information: a value does not fit");
    block.value.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + valueBytes));
    for (at = Aligned4(at + valueBytes); at < bytes.size(); ) {
        Block child = ParseBlock(bytes.subspan(at), depth + 1);
        at = Aligned4(at + GetU16(bytes, at));
        block.children.push_back(std::move(child));
    }
    return block;
}

void WriteBlock(const Block& block, std::vector<std::uint8_t>& out) {
    const std::size_t start = out.size();
    out.resize(start + 6);
    PutU16(out, start + 2, block.valueLength);
    PutU16(out, start + 4, block.type);
    for (const char16_t unit : block.key) {
        out.resize(out.size() + 2);
        PutU16(out, out.size() - 2, unit);
    }
    out.resize(Aligned4(out.size() + 2), 0);
    out.insert(out.end(), block.value.begin(), block.value.end());
    for (const Block& child : block.children) {
        out.resize(Aligned4(out.size()), 0);
        WriteBlock(child, out);
    }
    if (out.size() - start > 0xFFFF) throw EPeError("version information: a block grew past 64 KiB");
    PutU16(out, start, static_cast<std::uint16_t>(out.size() - start));
}

void SetText(Block& block, const std::u16string& text) {
    if (text.size() >= 0x7FFF) throw EPeError("version information: a text of more than 32766 characters");
    block.type = 1;
    block.valueLength = static_cast<std::uint16_t>(text.size() + 1);
    block.value.assign(2 * (text.size() + 1), 0);
    for (std::size_t i = 0; i < text.size(); ++i) {
        block.value[2 * i] = static_cast<std::uint8_t>(text[i]);
        block.value[2 * i + 1] = static_cast<std::uint8_t>(text[i] >> 8);
    }
}

// Calls `change` with every string table of the StringFileInfo.
template <typename Change>
void ForEachStringTable(Block& root, Change change) {
    for (Block& info : root.children) {
        if (info.key != u"StringFileInfo") continue;
        for (Block& table : info.children) change(table);
    }
}

std::vector<std::uint8_t> Written(const Block& root) {
    std::vector<std::uint8_t> out;
    WriteBlock(root, out);
    return out;
}

}  // namespace

bool ParseVersionNumbers(const std::string& text, VersionNumbers& version) {
    std::size_t at = 0;
    for (std::size_t part = 0; part < 4; ++part) {
        if (part > 0 && (at >= text.size() || text[at++] != '.')) return false;
        const std::size_t start = at;
        std::uint32_t number = 0;
        // Five digits at most keep `number` from overflowing; a sixth is left standing and fails
        // the next test for a dot or the end.
        while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - start < 5)
            number = number * 10 + static_cast<std::uint32_t>(text[at++] - '0');
        if (at == start || number > 0xFFFF) return false;
        version[part] = static_cast<std::uint16_t>(number);
    }
    return at == text.size();
}

std::vector<std::uint8_t> SetVersion(std::span<const std::uint8_t> resource, const VersionNumbers& version) {
    Block root = ParseBlock(resource, 0);
    if (root.value.size() < FixedInfoSize ||
        GetU32(root.value, 0) != FixedInfoSignature)
        throw EPeError("version information without its fixed file information");
    const std::uint32_t high = std::uint32_t{version[0]} << 16 | version[1];
    const std::uint32_t low = std::uint32_t{version[2]} << 16 | version[3];
    for (const std::size_t field : {8u, 16u}) {  // file version, product version
        PutU32(root.value, field, high);
        PutU32(root.value, field + 4, low);
    }
    const std::string text = std::to_string(version[0]) + "." + std::to_string(version[1]) + "." +
                             std::to_string(version[2]) + "." + std::to_string(version[3]);
    const std::u16string text16(text.begin(), text.end());
    ForEachStringTable(root, [&](Block& table) {
        for (Block& entry : table.children)
            if (entry.key == u"FileVersion" || entry.key == u"ProductVersion") SetText(entry, text16);
    });
    return Written(root);
}

std::vector<std::uint8_t> SetVersionStrings(std::span<const std::uint8_t> resource,
                                            const std::vector<VersionString>& strings) {
    Block root = ParseBlock(resource, 0);
    ForEachStringTable(root, [&](Block& table) {
        for (const VersionString& string : strings) {
            Block* entry = nullptr;
            for (Block& child : table.children)
                if (child.key == string.key) entry = &child;
            if (entry == nullptr) entry = &table.children.emplace_back(Block{string.key, 1, 0, {}, {}});
            SetText(*entry, string.value);
        }
    });
    return Written(root);
}

}  // namespace pe
