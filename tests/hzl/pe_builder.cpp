/*
 * Builds small 32-bit Windows executables in memory whose only content is a resource tree, so that
 * tests can choose each resource's type, name, language and bytes. BuildPe has TreeWriter lay out
 * the tree as one section, then wraps headers around it and turns the tree's section offsets into
 * file offsets. TreeWriter must write before its data entry offsets are asked for, since writing
 * is what records them. The two Add functions then patch a finished image in place and rely on the
 * fixed header layout used here.
 */
#include "pe_builder.h"

#include <algorithm>
#include <map>

namespace hzl_test {
namespace {

// Also the size of the header block, so the section's raw data starts at this file offset.
constexpr std::uint32_t FileAlignment = 0x200;
constexpr std::uint32_t SectionAddress = ResourceSectionAddress;
constexpr std::uint32_t PeHeaderOffset = 0x40;
constexpr std::uint32_t OptionalHeaderSize = 224;
constexpr std::uint32_t SectionHeaderSize = 40;
// Signature (4 bytes) and file header (20) precede the optional header: 64 + 4 + 20 + 224 = 312.
// The build stops if the shared constant and this layout drift apart.
static_assert(SectionTableOffset == PeHeaderOffset + 4 + 20 + OptionalHeaderSize);

// Little-endian. Bits above the low 16 are dropped, and at() throws if the field lies outside the
// buffer.
void PutU16(Bytes& bytes, std::uint32_t offset, std::uint32_t value) {
    bytes.at(offset) = static_cast<std::uint8_t>(value);
    bytes.at(offset + 1) = static_cast<std::uint8_t>(value >> 8);
}

// Rounds up to a multiple: with 0x200, 0x201 becomes 0x400, while 0 and 0x200 stay as they are.
std::uint32_t Align(std::uint32_t value, std::uint32_t alignment) { return (value + alignment - 1) / alignment * alignment; }

bool IsNumbered(const std::string& id) { return !id.empty() && id[0] == '#'; }

// The distinct values of `key` over `items`, named ones first, each in the order first met.
template <typename Key>
std::vector<std::string> Keys(const std::vector<const BuiltResource*>& items, Key key) {
    std::vector<std::string> keys;
    for (const BuiltResource* item : items)
        if (std::find(keys.begin(), keys.end(), key(*item)) == keys.end()) keys.push_back(key(*item));
    // The PE format wants named entries before numbered ones in a directory; a stable partition
    // keeps the caller's order within both groups.
    std::stable_partition(keys.begin(), keys.end(), [](const std::string& k) { return !IsNumbered(k); });
    return keys;
}

// Builds the section: all directories first, then the data entries, the names and the data.
class TreeWriter {
public:
    // Keeps pointers into the caller's vector, which must outlive this object and not be resized
    // meanwhile.
    explicit TreeWriter(const std::vector<BuiltResource>& resources) {
        for (const BuiltResource& resource : resources) all_.push_back(&resource);
    }

    // Offsets inside the section of each resource's data entry, in the order given.
    std::vector<std::uint32_t> DataEntries() const {
        std::vector<std::uint32_t> entries;
        // at() throws if Write() has not yet recorded the resource.
        for (const BuiltResource* resource : all_) entries.push_back(dataEntryOf_.at(resource));
        return entries;
    }

    // Works in two passes: the first adds up the fixed-size part, the second fills it in while
    // names and data are appended behind it.
    Bytes Write() {
        const std::vector<std::string> types = Keys(all_, [](const BuiltResource& r) { return r.type; });
        // Sizes first: directories, then data entries.
        std::uint32_t directoriesSize = DirectorySize(types.size());
        std::size_t leafCount = 0;
        for (const std::string& type : types) {
            const auto names = Keys(Of(type), [](const BuiltResource& r) { return r.name; });
            directoriesSize += DirectorySize(names.size());
            for (const std::string& name : names) {
                directoriesSize += DirectorySize(Of(type, name).size());
                leafCount += Of(type, name).size();
            }
        }
        nextDirectory_ = 0;
        nextDataEntry_ = directoriesSize;
        // One resource alone needs three directories of 24 bytes, so its data entry sits at 72 and
        // the first name at 88.
        section_.assign(directoriesSize + 16 * leafCount, 0);

        const std::uint32_t root = NewDirectory(types.size(), types);
        for (std::size_t t = 0; t < types.size(); ++t) {
            const auto names = Keys(Of(types[t]), [](const BuiltResource& r) { return r.name; });
            const std::uint32_t typeDirectory = NewDirectory(names.size(), names);
            // The high bit marks the offset as a subdirectory; language entries leave it clear
            // because they point at a data entry.
            PutEntry(root, t, types[t], 0x80000000u | typeDirectory);
            for (std::size_t n = 0; n < names.size(); ++n) {
                const auto leaves = Of(types[t], names[n]);
                // Languages are always numbers, so no keys are passed and all the leaves count as
                // numbered entries.
                const std::uint32_t nameDirectory = NewDirectory(leaves.size(), {});
                PutEntry(typeDirectory, n, names[n], 0x80000000u | nameDirectory);
                for (std::size_t l = 0; l < leaves.size(); ++l) {
                    PutEntry(nameDirectory, l, std::string(1, '#').append(std::to_string(leaves[l]->language)), NewDataEntry(*leaves[l]));
                }
            }
        }
        return section_;
    }

private:
    static std::uint32_t DirectorySize(std::size_t entries) { return static_cast<std::uint32_t>(16 + 8 * entries); }

    // A null name matches every resource of the type.
    std::vector<const BuiltResource*> Of(const std::string& type, const std::string* name = nullptr) const {
        std::vector<const BuiltResource*> matching;
        for (const BuiltResource* r : all_)
            if (r->type == type && (name == nullptr || r->name == *name)) matching.push_back(r);
        return matching;
    }
    std::vector<const BuiltResource*> Of(const std::string& type, const std::string& name) const {
        return Of(type, &name);
    }

    // Claims the next free directory slot and fills in only the counts of named and numbered
    // entries; the other header fields stay zero.
    std::uint32_t NewDirectory(std::size_t entries, const std::vector<std::string>& keys) {
        const std::uint32_t offset = nextDirectory_;
        nextDirectory_ += DirectorySize(entries);
        const auto named = std::count_if(keys.begin(), keys.end(), [](const std::string& k) { return !IsNumbered(k); });
        PutU16(section_, offset + 12, static_cast<std::uint32_t>(named));
        PutU16(section_, offset + 14, static_cast<std::uint32_t>(entries - static_cast<std::size_t>(named)));
        return offset;
    }

    void PutEntry(std::uint32_t directory, std::size_t index, const std::string& id, std::uint32_t data) {
        const auto entry = static_cast<std::uint32_t>(directory + 16 + 8 * index);
        // "#10" is stored as the number 10. Other ids are appended as a string, and the high bit
        // marks the value as that string's offset.
        PutU32(section_, entry, IsNumbered(id) ? static_cast<std::uint32_t>(std::stoul(id.substr(1))) : 0x80000000u | Append(NameBytes(id), 2));
        PutU32(section_, entry + 4, data);
    }

    std::uint32_t NewDataEntry(const BuiltResource& resource) {
        const std::uint32_t entry = nextDataEntry_;
        nextDataEntry_ += 16;
        dataEntryOf_[&resource] = entry;
        const std::uint32_t data = Append(resource.bytes, 4);
        // Unlike the other offsets in the tree, this one is relative to the image base, hence the
        // added section address.
        PutU32(section_, entry, SectionAddress + data);
        PutU32(section_, entry + 4, static_cast<std::uint32_t>(resource.bytes.size()));
        return entry;
    }

    // A 16-bit character count, then each char widened to two bytes, without a terminator.
    static Bytes NameBytes(const std::string& name) {
        Bytes bytes = {static_cast<std::uint8_t>(name.size()), static_cast<std::uint8_t>(name.size() >> 8)};
        for (const char c : name) bytes.insert(bytes.end(), {static_cast<std::uint8_t>(c), 0});
        return bytes;
    }

    // Pads with zeros up to the alignment and returns where the bytes begin. The section may be
    // reallocated, so callers hold offsets, not pointers.
    std::uint32_t Append(const Bytes& bytes, std::uint32_t alignment) {
        section_.resize(Align(static_cast<std::uint32_t>(section_.size()), alignment), 0);
        const auto offset = static_cast<std::uint32_t>(section_.size());
        section_.insert(section_.end(), bytes.begin(), bytes.end());
        return offset;
    }

    std::vector<const BuiltResource*> all_;
    // Keyed by address, so resources with equal contents keep separate entries.
    std::map<const BuiltResource*, std::uint32_t> dataEntryOf_;
    Bytes section_;
    std::uint32_t nextDirectory_ = 0;
    std::uint32_t nextDataEntry_ = 0;
};

}  // namespace

void PutU32(Bytes& bytes, std::uint32_t offset, std::uint32_t value) {
    PutU16(bytes, offset, value & 0xFFFF);
    PutU16(bytes, offset + 2, value >> 16);
}

BuiltPe BuildPe(const std::vector<BuiltResource>& resources) {
    TreeWriter tree(resources);
    Bytes section = tree.Write();
    const auto treeSize = static_cast<std::uint32_t>(section.size());
    // treeSize keeps the unpadded length for the headers; only the raw data is padded to the file
    // alignment.
    section.resize(Align(treeSize, FileAlignment), 0);

    Bytes file(FileAlignment, 0);
    file[0] = 'M';
    file[1] = 'Z';
    PutU32(file, 0x3C, PeHeaderOffset);
    PutU32(file, PeHeaderOffset, 0x00004550);
    const std::uint32_t header = PeHeaderOffset + 4;
    PutU16(file, header, 0x14C);                    // i386
    PutU16(file, header + 2, 1);                    // one section
    PutU16(file, header + 16, OptionalHeaderSize);
    PutU16(file, header + 18, 0x0102);              // executable, 32-bit machine
    const std::uint32_t optional = header + 20;
    PutU16(file, optional, 0x10B);                  // PE32
    PutU32(file, optional + 28, 0x400000);          // image base
    PutU32(file, optional + 32, SectionAddress);    // section alignment
    PutU32(file, optional + 36, FileAlignment);
    PutU32(file, optional + 56, SectionAddress + Align(treeSize, SectionAddress));  // image size
    PutU32(file, optional + 60, FileAlignment);     // headers' size
    PutU16(file, optional + 68, 2);                 // GUI
    PutU32(file, optional + 92, 16);                // data directories
    // Entry 2 of the data directories, 8 bytes each, is the resource table.
    PutU32(file, optional + 96 + 2 * 8, SectionAddress);
    PutU32(file, optional + 96 + 2 * 8 + 4, treeSize);
    const std::uint32_t sectionHeader = SectionTableOffset;
    const char name[] = ".rsrc";
    // Copies five characters without the terminator; the rest of the 8-byte name field is already
    // zero.
    std::copy(name, name + 5, file.begin() + sectionHeader);
    PutU32(file, sectionHeader + 8, treeSize);
    PutU32(file, sectionHeader + 12, SectionAddress);
    PutU32(file, sectionHeader + 16, static_cast<std::uint32_t>(section.size()));
    PutU32(file, sectionHeader + 20, FileAlignment);
    PutU32(file, sectionHeader + 36, 0x40000040);   // initialised data, readable

    file.insert(file.end(), section.begin(), section.end());
    std::vector<std::uint32_t> dataEntries = tree.DataEntries();
    // From section offset to file offset: an entry at 72 in the tree is at 512 + 72 = 584 in the
    // file.
    for (std::uint32_t& entry : dataEntries) entry += FileAlignment;
    return {file, FileAlignment, dataEntries};
}

// Expects an image from BuildPe. The second section header fits at 352 to 392, inside the 512-byte
// header block, so nothing has to move.
void AddHeaderSection(Bytes& file, std::uint32_t address) {
    PutU16(file, PeHeaderOffset + 4 + 2, 2);
    const std::uint32_t header = SectionTableOffset + SectionHeaderSize;
    const char name[] = ".hdr";
    std::copy(name, name + 4, file.begin() + header);
    PutU32(file, header + 8, FileAlignment);
    PutU32(file, header + 12, address);
    PutU32(file, header + 16, FileAlignment);
    // Raw offset zero makes the section cover the file's own headers.
    PutU32(file, header + 20, 0);
    PutU32(file, header + 36, 0x40000040);
}

// Appends a zero-filled block and returns its start. This directory entry holds a file offset, not
// an image address as the resource entry does.
std::uint32_t AddCertificateTable(Bytes& file, std::uint32_t size) {
    const auto offset = static_cast<std::uint32_t>(file.size());
    file.resize(file.size() + size, 0);
    PutU32(file, CertificateTableSizeField - 4, offset);
    PutU32(file, CertificateTableSizeField, size);
    return offset;
}

// Puts the table's heading line before the rows, which are taken unchanged, so a test can pass
// malformed ones. The type is stored as a number, the name as a string.
BuiltResource PayloadTableResource(const std::string& rows) {
    const std::string text = "HZL-PAYLOAD 1\n" + rows;
    return {"#10", "PAYLOADTABLE", 1031, Bytes(text.begin(), text.end())};
}

}  // namespace hzl_test
