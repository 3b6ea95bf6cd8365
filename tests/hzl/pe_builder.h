#pragma once
// Small PE32 program files built in memory for the tests: the headers and one
// section ".rsrc" holding a resource tree, so that tests can hand hzl a file
// that is exactly as damaged or as hostile as they need. No code, no imports.

#include <cstdint>
#include <string>
#include <vector>

namespace hzl_test {

using Bytes = std::vector<std::uint8_t>;

struct BuiltResource {
    std::string type;  // "#10" for a numbered type, else a name
    std::string name;  // likewise
    std::uint16_t language;
    Bytes bytes;
};

struct BuiltPe {
    Bytes bytes;
    std::uint32_t resourceTableOffset;       // file offset of the root resource directory
    std::vector<std::uint32_t> dataEntries;  // file offset of each resource's data entry, in the order given
};

// The file offset of the section table's first entry in a built file, and the
// address and size of the resource section it describes.
inline constexpr std::uint32_t SectionTableOffset = 0x40 + 4 + 20 + 224;
inline constexpr std::uint32_t ResourceSectionAddress = 0x1000;

// A PE32 GUI program file carrying `resources`, in the order given except that
// named entries come before numbered ones, as the format wants.
BuiltPe BuildPe(const std::vector<BuiltResource>& resources);

// The payload table resource ("HZL-PAYLOAD 1" and one line per row) of `text`.
BuiltResource PayloadTableResource(const std::string& rows);

// Appends a certificate table of `size` zero bytes (not a valid signature, but
// where a signed file has one) and points the header's security directory at it.
// Returns the table's file offset.
std::uint32_t AddCertificateTable(Bytes& file, std::uint32_t size);

// The file offset of the security directory's size field in a built file.
inline constexpr std::uint32_t CertificateTableSizeField = 0x40 + 4 + 20 + 96 + 4 * 8 + 4;

// Adds a second section that maps the file's headers (its first 0x200 bytes)
// at `address`: bytes inside the file and inside a section, but not the
// resource section.
void AddHeaderSection(Bytes& file, std::uint32_t address);

void PutU32(Bytes& bytes, std::uint32_t offset, std::uint32_t value);

}  // namespace hzl_test
