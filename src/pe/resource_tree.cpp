// The resource tree: a directory of types, each with a directory of names, each
// with a directory of languages whose entries lead to the data. Directory
// offsets are relative to the start of the resource table and must stay inside
// the section's data from there on; the data itself is addressed by virtual
// address and must lie in the same section, as every linker puts it. A directory reached a second time means a loop (or a shared subtree,
// which no linker writes): the walk refuses it rather than going round.
#include <set>

#include "pe/display_text.h"
#include "pe/image_layout.h"
#include "pe/pe_error.h"
#include "pe/text_encoding.h"

namespace pe {
namespace {

constexpr std::uint32_t SubdirectoryFlag = 0x80000000u;
constexpr std::uint32_t NameFlag = 0x80000000u;
constexpr std::uint64_t DirectoryHeaderSize = 16;
constexpr std::uint64_t EntrySize = 8;
constexpr std::uint64_t DataEntrySize = 16;

enum class Level { Type, Name, Language };

struct Entry {
    std::uint32_t nameField;
    std::uint32_t dataField;
};

class ResourceWalk {
public:
    ResourceWalk(const ByteReader& file, const Section& section, std::uint64_t start, std::uint64_t size)
        : file_(file), section_(section), start_(start), size_(size) {}

    void Walk() {
        for (const Entry& type : Directory(0, "the resource directory")) {
            const std::string typeName = EntryName(type.nameField);
            for (const Entry& name : Directory(Subdirectory(type, Level::Type),
                                               "the directory of resource type " + ShownUtf8(typeName))) {
                const std::string resourceName = EntryName(name.nameField);
                const std::string what = "resource " + ShownUtf8(typeName) + "/" + ShownUtf8(resourceName);
                for (const Entry& language : Directory(Subdirectory(name, Level::Name), "the directory of " + what))
                    AddResource(typeName, resourceName, language, what);
            }
        }
    }

    std::vector<PeResource> TakeResources() { return std::move(resources_); }

private:
    // Raises EPeError unless `count` bytes at `offset` lie inside the tree's bytes.
    void RequireInside(std::uint64_t offset, std::uint64_t count, const std::string& what) const {
        if (offset > size_ || count > size_ - offset)
            throw EPeError(what + " at offset " + Hex(offset) + " of the resource table lies past the end of the " +
                           "resource section");
    }

    std::vector<Entry> Directory(std::uint32_t offset, const std::string& what) {
        RequireInside(offset, DirectoryHeaderSize, what);
        if (!visited_.insert(offset).second)
            throw EPeError("loop in the resource directory: " + what + " at offset " + Hex(offset) +
                           " is reached a second time");
        const std::uint64_t directory = start_ + offset;
        const std::uint64_t count = std::uint64_t{file_.U16(directory + 12)} + file_.U16(directory + 14);
        RequireInside(offset + DirectoryHeaderSize, EntrySize * count, "the entries of " + what);
        std::vector<Entry> entries;
        for (std::uint64_t i = 0; i < count; ++i) {
            const std::uint64_t entry = directory + DirectoryHeaderSize + EntrySize * i;
            entries.push_back({file_.U32(entry), file_.U32(entry + 4)});
        }
        return entries;
    }

    static std::uint32_t Subdirectory(const Entry& entry, Level level) {
        if ((entry.dataField & SubdirectoryFlag) == 0)
            throw EPeError(std::string(level == Level::Type ? "a resource type" : "a resource name") +
                           " entry leads to data instead of a directory");
        return entry.dataField & ~SubdirectoryFlag;
    }

    // A counted UTF-16 string, or "#" and the number.
    std::string EntryName(std::uint32_t nameField) const {
        if ((nameField & NameFlag) == 0) return std::string(1, '#').append(std::to_string(nameField));
        const std::uint32_t offset = nameField & ~NameFlag;
        RequireInside(offset, 2, "a resource name");
        const std::uint64_t length = file_.U16(start_ + offset);
        if (length > MaxResourceNameLength)
            throw EPeError("a resource name at offset " + Hex(offset) + " is " + std::to_string(length) +
                           " characters long, more than " + std::to_string(MaxResourceNameLength));
        RequireInside(offset + 2ull, 2 * length, "a resource name");
        return Utf16ToUtf8(file_.Bytes(start_ + offset + 2, 2 * length));
    }

    void AddResource(const std::string& type, const std::string& name, const Entry& language,
                     const std::string& what) {
        if ((language.dataField & SubdirectoryFlag) != 0)
            throw EPeError("the tree of " + what + " is deeper than three levels");
        if (resources_.size() == MaxResources)
            throw EPeError("more than " + std::to_string(MaxResources) + " resources");
        const std::uint32_t offset = language.dataField;
        RequireInside(offset, DataEntrySize, "the data entry of " + what);
        const std::uint64_t entry = start_ + offset;
        const std::uint32_t address = file_.U32(entry);
        const std::uint32_t size = file_.U32(entry + 4);
        resources_.push_back({type, name, static_cast<std::uint16_t>(language.nameField), file_.U32(entry + 8),
                              DataOffset(address, size, what), size});
    }

    // Where the data lies in the file: all of it inside the resource section.
    std::uint64_t DataOffset(std::uint32_t address, std::uint32_t size, const std::string& what) const {
        const std::uint64_t start = section_.virtualAddress;
        if (address < start || address - start >= section_.rawSize)
            throw EPeError("the data of " + what + " at address " + Hex(address) +
                           " lies outside the resource section " + QuotedAnsi(section_.name));
        if (size > section_.rawSize - (address - start))
            throw EPeError("the data of " + what + " at address " + Hex(address) + " (" + std::to_string(size) +
                           " bytes) runs past the end of the resource section " + QuotedAnsi(section_.name));
        return std::uint64_t{section_.rawOffset} + (address - start);
    }

    const ByteReader& file_;
    const Section& section_;  // the one holding the resource table
    std::uint64_t start_;  // file offset of the resource table
    std::uint64_t size_;   // bytes of its section from there on
    std::set<std::uint64_t> visited_;
    std::vector<PeResource> resources_;
};

}  // namespace

std::vector<PeResource> ReadResources(const ImageLayout& layout, const DataDirectory& resourceTable) {
    if (!resourceTable.Present()) return {};
    std::uint64_t bytesAfter = 0;
    const std::uint64_t start = layout.FileOffsetWithin(resourceTable.address, bytesAfter, "the resource table");
    ResourceWalk walk(layout.File(), layout.SectionHolding(resourceTable.address, "the resource table"), start,
                      bytesAfter);
    walk.Walk();
    return walk.TakeResources();
}

}  // namespace pe
