#pragma once
// Writing a resource section: the tree of directories (type, name, language),
// the names, the data entries, and where each resource's bytes go. The bytes
// themselves are not held: the layout says at which offset of the section each
// resource's data starts, so that a caller can stream them in from files.
//
// Entries are ordered as the system's lookup wants them: at each level the named
// entries first, by their UTF-16 code units, then the numbered ones ascending.
// The layout is the linker's: the directories depth first, the data entries, the
// names, then the data in the order of the tree, each piece on an 8-byte boundary.
// Names are written as given: the system upper-cases the name it looks for, so
// names meant to be found by name are given in upper case.

#include <cstdint>
#include <string>
#include <vector>

namespace pe {

struct ResourceToWrite {
    std::string type;  // a name in UTF-8 ("FILE") or "#" and a number ("#16"), as PeResource spells them
    std::string name;  // likewise
    std::uint16_t language = 0;
    std::uint32_t codePage = 0;
    std::uint32_t size = 0;  // bytes of data
};

struct ResourceSectionLayout {
    std::vector<std::uint8_t> tree;          // the section's first bytes: directories, names, data entries
    std::vector<std::uint32_t> dataOffsets;  // per resource, in the order given: its data's offset in the section
    std::uint32_t size = 0;                  // the whole section: tree, data and the padding between
};

// Lays out a section that will lie at the relative virtual address
// `sectionAddress` (the data entries hold addresses). Raises EPeError for a name
// that is empty or too long, a number above 65535, two resources with the same
// type, name and language, or a section past 4 GiB.
ResourceSectionLayout LayOutResourceSection(const std::vector<ResourceToWrite>& resources,
                                            std::uint32_t sectionAddress);

// UTF-8 text as UTF-16, as resource names and version strings hold it; EPeError
// "`what` is not UTF-8 text" for bytes that are not.
std::u16string Utf16(const std::string& text, const std::string& what);

}  // namespace pe
