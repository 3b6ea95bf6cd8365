#include "pe/resource_writer.h"

#include <algorithm>
#include <map>

#include "pe/pe_error.h"
#include "pe/pe_image.h"

namespace pe {
namespace {

constexpr std::uint32_t DirectoryHeaderSize = 16;
constexpr std::uint32_t EntrySize = 8;
constexpr std::uint32_t DataEntrySize = 16;
constexpr std::uint32_t DataAlignment = 8;
constexpr std::uint32_t SubdirectoryFlag = 0x80000000u;
constexpr std::uint32_t NameFlag = 0x80000000u;

// A type, name or language key: a number, or a name in UTF-16 code units.
struct Key {
    bool named = false;
    std::u16string name;
    std::uint32_t number = 0;

    // Named keys first, by code unit; then numbers, ascending.
    bool operator<(const Key& other) const {
        // The maps iterate in this order and the entries are written as they come, so a change
        // here changes the file. When the kinds differ, the key is smaller exactly if it is the
        // named one.
        if (named != other.named) return named;
        return named ? name < other.name : number < other.number;
    }
};

}  // namespace

std::u16string Utf16(const std::string& text, const std::string& what) {
    std::u16string units;
    for (std::size_t at = 0; at < text.size();) {
        const auto lead = static_cast<unsigned char>(text[at]);
        // The number of bytes that follow the lead. Leads outside the listed ranges get 3 as well;
        // the next test refuses those that cannot start a sequence, and also text that ends before
        // its last following byte.
        const std::size_t follow = lead < 0x80 ? 0 : lead >= 0xC2 && lead < 0xE0 ? 1 : lead >= 0xE0 && lead < 0xF0 ? 2 : 3;
        if ((lead >= 0x80 && lead < 0xC2) || lead > 0xF4 || text.size() - at <= follow)
            throw EPeError(what + " is not UTF-8 text");
        // The mask keeps the lead's payload bits: 0x1F, 0x0F or 0x07 for one, two or three
        // following bytes.
        std::uint32_t code = follow == 0 ? lead : lead & (0x3F >> follow);
        for (std::size_t k = 1; k <= follow; ++k) {
            const auto next = static_cast<unsigned char>(text[at + k]);
            if ((next & 0xC0) != 0x80) throw EPeError(what + " is not UTF-8 text");
            code = code << 6 | (next & 0x3F);
        }
        at += follow + 1;
        // Needed although leads above 0xF4 are refused: 0xF4 itself can still spell values up to
        // 0x13FFFF.
        if (code > 0x10FFFF) throw EPeError(what + " is not UTF-8 text");
        if (code >= 0x10000) {
            // A surrogate pair: for U+1F600 the remainder is 0xF600, which gives 0xD83D and
            // 0xDE00.
            units += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(code);
        }
    }
    return units;
}

namespace {

Key KeyOf(const std::string& text, const std::string& what) {
    Key key;
    // "#16" becomes the number 16, while "#" alone or "#1a" is taken as a name. Leading zeros
    // vanish, so "#007" and "#7" are the same key. At most five digits reach stoul, which
    // therefore cannot overflow; "#70000" gets that far and is refused by the range check.
    if (text.size() > 1 && text[0] == '#' && text.find_first_not_of("0123456789", 1) == std::string::npos &&
        text.size() <= 6) {
        key.number = static_cast<std::uint32_t>(std::stoul(text.substr(1)));
        if (key.number > 0xFFFF) throw EPeError(what + " " + text + " is a number above 65535");
        return key;
    }
    key.named = true;
    key.name = Utf16(text, what + " " + text);
    if (key.name.empty()) throw EPeError(what + " is empty");
    // The length is counted in UTF-16 units, so a character outside the basic plane counts as two.
    // ResourceWalk applies the same limit when it reads names.
    if (key.name.size() > MaxResourceNameLength)
        throw EPeError(what + " " + text + " is longer than " + std::to_string(MaxResourceNameLength) + " characters");
    return key;
}

// Little-endian, keeping the low 16 bits of the value. The bytes must already exist, since nothing
// here grows the vector.
void PutU16(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    bytes[at] = static_cast<std::uint8_t>(value);
    bytes[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutU32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value) {
    PutU16(bytes, at, value & 0xFFFF);
    PutU16(bytes, at + 2, value >> 16);
}

// Rounds up to a multiple: with an alignment of 8, 98 becomes 104 and 104 stays.
std::uint64_t Aligned(std::uint64_t value, std::uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

using LanguageLevel = std::map<Key, std::size_t>;  // language -> index of the resource
using NameLevel = std::map<Key, LanguageLevel>;
using TypeLevel = std::map<Key, NameLevel>;

// The tree as the linker lays it out: the directories depth first (the root,
// then each type's directory followed by the directories of its names), then
// the data entries in the order of the tree, then the names, depth first too.
class TreeWriter {
public:
    // The maps are held by reference and must outlive the writer.
    TreeWriter(const TypeLevel& types, std::size_t resourceCount) : types_(types), dataEntryOf_(resourceCount) {}

    // Works once per writer: the buffer is moved out and the cursors are not reset. The first pass
    // only measures, so that the three regions have known starts before anything is written. One
    // resource FILE/#1 in one language takes 3 * 24 = 72 bytes of directories, 16 for its data
    // entry at 72 and 10 for the name at 88, so treeEnd is 98.
    std::vector<std::uint8_t> Write(std::uint32_t& treeEnd) {
        std::uint64_t directories = DirectorySize(types_.size()), names = 0, dataEntries = 0;
        for (const auto& [type, nameLevel] : types_) {
            directories += DirectorySize(nameLevel.size());
            names += NameSize(type);
            for (const auto& [name, languages] : nameLevel) {
                directories += DirectorySize(languages.size());
                names += NameSize(name);
                dataEntries += DataEntrySize * languages.size();
            }
        }
        const std::uint64_t end = directories + dataEntries + names;
        // Offsets in the directory entries share their 32 bits with the flag in the top bit, so
        // they have to stay below 0x80000000.
        if (end > 0x7FFFFFFF) throw EPeError("the resource directory would exceed 2 GiB");
        bytes_.assign(static_cast<std::size_t>(end), 0);
        dataEntryAt_ = directories;
        nameAt_ = directories + dataEntries;

        // The root is allocated first because a reader starts at offset 0. Each directory is
        // likewise allocated before its children, which gives the depth-first order.
        const std::uint64_t root = NewDirectory(types_);
        std::size_t typeSlot = 0;
        for (const auto& [type, nameLevel] : types_) {
            const std::uint64_t typeDirectory = NewDirectory(nameLevel);
            SetEntry(root, typeSlot++, type, SubdirectoryFlag | static_cast<std::uint32_t>(typeDirectory));
            std::size_t nameSlot = 0;
            for (const auto& [name, languages] : nameLevel) {
                const std::uint64_t nameDirectory = NewDirectory(languages);
                SetEntry(typeDirectory, nameSlot++, name, SubdirectoryFlag | static_cast<std::uint32_t>(nameDirectory));
                std::size_t languageSlot = 0;
                for (const auto& [language, index] : languages) {
                    // Stored under the resource's index in the caller's list, as the tree order
                    // usually differs from it.
                    dataEntryOf_[index] = dataEntryAt_;
                    SetEntry(nameDirectory, languageSlot++, language, static_cast<std::uint32_t>(dataEntryAt_));
                    dataEntryAt_ += DataEntrySize;
                }
            }
        }
        treeEnd = static_cast<std::uint32_t>(end);
        return std::move(bytes_);
    }

    // Holds an offset only after Write has run.
    std::uint64_t DataEntryOf(std::size_t index) const { return dataEntryOf_[index]; }

private:
    static std::uint64_t DirectorySize(std::size_t entries) { return DirectoryHeaderSize + EntrySize * entries; }
    static std::uint64_t NameSize(const Key& key) { return key.named ? 2 + 2 * key.name.size() : 0; }

    // A template because each level is a different map type. It writes the counts of named and
    // numbered entries, leaves the other header fields zero, and reserves room for the entries
    // that SetEntry fills.
    template <typename Level>
    std::uint64_t NewDirectory(const Level& level) {
        const std::uint64_t at = directoryAt_;
        std::uint32_t named = 0;
        for (const auto& entry : level) named += entry.first.named ? 1 : 0;
        PutU16(bytes_, at + 12, named);
        PutU16(bytes_, at + 14, static_cast<std::uint32_t>(level.size()) - named);
        directoryAt_ += DirectorySize(level.size());
        return at;
    }

    // Slots have to be handed out in map order, so that the named entries come first as the
    // header's counts imply. A named key also writes its counted string at the name cursor and
    // moves the cursor past it.
    void SetEntry(std::uint64_t directory, std::size_t slot, const Key& key, std::uint32_t target) {
        const std::uint64_t entry = directory + DirectoryHeaderSize + EntrySize * slot;
        if (key.named) {
            PutU32(bytes_, entry, NameFlag | static_cast<std::uint32_t>(nameAt_));
            PutU16(bytes_, nameAt_, static_cast<std::uint32_t>(key.name.size()));
            for (std::size_t i = 0; i < key.name.size(); ++i) PutU16(bytes_, nameAt_ + 2 + 2 * i, key.name[i]);
            nameAt_ += NameSize(key);
        } else {
            PutU32(bytes_, entry, key.number);
        }
        PutU32(bytes_, entry + 4, target);
    }

    const TypeLevel& types_;
    std::vector<std::uint64_t> dataEntryOf_;
    std::vector<std::uint8_t> bytes_;
    std::uint64_t directoryAt_ = 0, nameAt_ = 0, dataEntryAt_ = 0;
};

}  // namespace

ResourceSectionLayout LayOutResourceSection(const std::vector<ResourceToWrite>& resources,
                                            std::uint32_t sectionAddress) {
    TypeLevel types;
    for (std::size_t i = 0; i < resources.size(); ++i) {
        const ResourceToWrite& resource = resources[i];
        LanguageLevel& languages = types[KeyOf(resource.type, "the resource type")][KeyOf(resource.name, "the resource name")];
        // emplace leaves an existing language untouched and reports false, which is how a
        // duplicate shows.
        if (!languages.emplace(Key{false, {}, resource.language}, i).second)
            throw EPeError("the resource " + resource.type + "/" + resource.name + " of language " +
                           std::to_string(resource.language) + " is given twice");
    }
    TreeWriter writer(types, resources.size());
    std::uint32_t treeEnd = 0;
    ResourceSectionLayout layout;
    layout.tree = writer.Write(treeEnd);

    // The data, in the order of the tree, each piece on an 8-byte boundary.
    layout.dataOffsets.assign(resources.size(), 0);
    std::uint64_t at = Aligned(treeEnd, DataAlignment);
    for (const auto& [type, names] : types)
        for (const auto& [name, languages] : names)
            for (const auto& [language, index] : languages) {
                layout.dataOffsets[index] = static_cast<std::uint32_t>(at);
                const std::uint64_t entry = writer.DataEntryOf(index);
                // Summed in 64 bits, so that an address past the 32-bit range is noticed instead
                // of wrapping.
                if (std::uint64_t{sectionAddress} + at > 0xFFFFFFFFu) throw EPeError("the resources would pass 4 GiB");
                // The data entry holds a virtual address, whereas the directories hold offsets
                // from the start of the tree. Its last four bytes stay zero.
                PutU32(layout.tree, entry, static_cast<std::uint32_t>(sectionAddress + at));
                PutU32(layout.tree, entry + 4, resources[index].size);
                PutU32(layout.tree, entry + 8, resources[index].codePage);
                // A resource of no bytes does not move the position, so the next one shares its
                // offset.
                at = Aligned(at + resources[index].size, DataAlignment);
                if (at > 0x7FFFFFFF) throw EPeError("the resources would exceed 2 GiB");
            }
    // Data of no bytes still has an address inside the section, as readers
    // (and the system's lookup) want.
    for (const std::uint32_t offset : layout.dataOffsets)
        if (offset == at) {
            // One step is enough, since all empty pieces at the end share this offset. With a tree
            // of 88 bytes and one empty resource, the data offset is 88 and the section size
            // becomes 96.
            at += DataAlignment;
            break;
        }
    layout.size = static_cast<std::uint32_t>(at);
    return layout;
}

}  // namespace pe
