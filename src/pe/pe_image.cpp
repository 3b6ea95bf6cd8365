#include "pe/pe_image.h"

#include <utility>

#include "pe/byte_reader.h"
#include "pe/display_text.h"
#include "pe/image_layout.h"
#include "pe/pe_error.h"
#include "pe/text_encoding.h"

namespace pe {
namespace {

// Offsets of the headers' fields.
constexpr std::uint64_t DosHeaderSize = 64;
// The field is the last four bytes of the 64-byte MZ header, so requiring that header covers it.
constexpr std::uint64_t PeHeaderOffsetField = 0x3C;
constexpr std::uint64_t FileHeaderSize = 20;
constexpr std::uint64_t OptionalHeaderFixedSize = 96;  // PE32 fields before the data directories
constexpr std::uint16_t Pe32Magic = 0x10B;
constexpr std::uint16_t Pe32PlusMagic = 0x20B;
constexpr std::uint64_t SectionHeaderSize = 40;
constexpr std::uint64_t ImportDescriptorSize = 20;
// Bounds how far a name is read in search of its ending zero byte.
constexpr std::size_t MaxDllNameLength = 1024;

enum DataDirectoryIndex : unsigned { ImportIndex = 1, ResourceIndex = 2, CertificateIndex = 4, RelocationIndex = 5, LoadConfigIndex = 10 };

// An index beyond `count` gives an empty directory, for which Present() is false, so later code
// treats a missing entry like a zeroed one. Each entry is an address followed by a size, four
// bytes each.
DataDirectory ReadDataDirectory(const ByteReader& file, std::uint64_t directories, std::uint32_t count,
                                unsigned index) {
    if (index >= count) return {};
    return {file.U32(directories + 8ull * index), file.U32(directories + 8ull * index + 4)};
}

std::vector<Section> ReadSections(const ByteReader& file, std::uint64_t table, unsigned count) {
    if (count > MaxSections)
        throw EPeError("the file states " + std::to_string(count) + " sections, more than " +
                       std::to_string(MaxSections));
    // Checks the whole table once, ahead of the loop that reads its entries.
    file.Require(table, SectionHeaderSize * count, "truncated headers: the section table");
    std::vector<Section> sections;
    for (unsigned i = 0; i < count; ++i) {
        const std::uint64_t entry = table + SectionHeaderSize * i;
        std::string name;
        // A name of exactly eight characters has no zero byte after it, so the count must end the
        // loop too.
        for (std::uint64_t k = 0; k < 8 && file.U8(entry + k) != 0; ++k) name += static_cast<char>(file.U8(entry + k));
        // The values follow the order of Section's members, not the header's: in the file each
        // size comes before its address or offset.
        Section section{name, file.U32(entry + 12), file.U32(entry + 8), file.U32(entry + 20), file.U32(entry + 16),
                        file.U32(entry + 36)};
        // A section without file data, such as one for uninitialized variables, may state any
        // offset, so it is not checked.
        if (section.rawSize != 0)
            file.Require(section.rawOffset, section.rawSize,
                         "truncated file: the data of section " + QuotedAnsi(name) + " (" +
                             std::to_string(section.rawSize) + " bytes at " + Hex(section.rawOffset) + ")");
        sections.push_back(std::move(section));
    }
    return sections;
}

// One 20-byte descriptor per DLL, its name's address at +12; a descriptor
// without a name ends the table.
std::vector<std::string> ReadImportedDlls(const ImageLayout& layout, const DataDirectory& importTable) {
    std::vector<std::string> dlls;
    if (!importTable.Present()) return dlls;
    std::uint64_t bytesAfter = 0;
    const std::uint64_t table = layout.FileOffsetWithin(importTable.address, bytesAfter, "the import table");
    // The directory's stated size does not limit the walk; only a zero name address or the end of
    // the section's file data does.
    for (std::uint64_t entry = 0;; entry += ImportDescriptorSize) {
        // The whole descriptor must fit: with 50 bytes left, those at 0 and 20 are read, and the
        // one at 40 would need 60 and raises the error.
        if (entry + ImportDescriptorSize > bytesAfter)
            throw EPeError("the import table at address " + Hex(importTable.address) +
                           " runs past the end of its section");
        const std::uint32_t nameAddress = layout.File().U32(table + entry + 12);
        if (nameAddress == 0) return dlls;
        // Comes after the test for the end, so a table of exactly MaxImportedDlls names and its
        // terminator is accepted.
        if (dlls.size() == MaxImportedDlls)
            throw EPeError("the import table names more than " + std::to_string(MaxImportedDlls) + " DLLs");
        dlls.push_back(layout.Text(nameAddress, MaxDllNameLength, "the name of imported DLL " +
                                                                      std::to_string(dlls.size() + 1)));
    }
}

// The certificate table is addressed by file offset, not by virtual address.
void CheckCertificateTable(const ByteReader& file, const DataDirectory& table) {
    // Only the range is checked here; the certificates themselves are not read.
    if (table.Present())
        file.Require(table.address, table.size,
                     "the certificate table (" + std::to_string(table.size) + " bytes at " + Hex(table.address) + ")");
}

}  // namespace

PeImage ParsePeImage(std::shared_ptr<const RangeSource> source) {
    PeImage image;
    image.fileSize = source->Size();
    image.file = std::move(source);
    const ByteReader file(*image.file);

    if (file.Size() < 2 || file.U16(0) != 0x5A4D) throw EPeError("not a PE file (no \"MZ\" header)");
    file.Require(0, DosHeaderSize, "truncated headers: the MZ header");
    const std::uint64_t peHeader = file.U32(PeHeaderOffsetField);
    file.Require(peHeader, 4 + FileHeaderSize, "truncated headers: the PE header at " + Hex(peHeader));
    if (file.U32(peHeader) != 0x00004550) throw EPeError("not a PE file (no \"PE\" signature at " + Hex(peHeader) + ")");

    const std::uint64_t fileHeader = peHeader + 4;
    image.machine = file.U16(fileHeader);
    const unsigned sectionCount = file.U16(fileHeader + 2);
    image.timeDateStamp = file.U32(fileHeader + 4);
    const std::uint64_t optionalHeaderSize = file.U16(fileHeader + 16);
    image.characteristics = file.U16(fileHeader + 18);

    const std::uint64_t optional = fileHeader + FileHeaderSize;
    file.Require(optional, optionalHeaderSize, "truncated headers: the optional header");
    if (optionalHeaderSize < 2) throw EPeError("no optional header: an object file, not a program");
    const std::uint16_t magic = file.U16(optional);
    if (magic == Pe32PlusMagic) throw EPeError("a 64-bit program (PE32+), not a 32-bit one");
    if (magic != Pe32Magic) throw EPeError("unknown optional header magic " + Hex(magic));
    if (optionalHeaderSize < OptionalHeaderFixedSize)
        throw EPeError("the optional header holds " + std::to_string(optionalHeaderSize) + " bytes, fewer than " +
                       std::to_string(OptionalHeaderFixedSize));
    image.imageBase = file.U32(optional + 28);
    image.checkSumOffset = optional + 64;
    image.checkSum = file.U32(image.checkSumOffset);
    image.headerSize = file.U32(optional + 60);
    image.subsystem = file.U16(optional + 68);
    image.dllCharacteristics = file.U16(optional + 70);

    // Only the directories the header has room for count, whatever their stated number.
    const std::uint64_t directories = optional + OptionalHeaderFixedSize;
    std::uint64_t directoryCount = file.U32(optional + 92);
    if (directoryCount > (optionalHeaderSize - OptionalHeaderFixedSize) / 8)
        directoryCount = (optionalHeaderSize - OptionalHeaderFixedSize) / 8;
    const auto count = static_cast<std::uint32_t>(directoryCount);
    image.importTable = ReadDataDirectory(file, directories, count, ImportIndex);
    image.resourceTable = ReadDataDirectory(file, directories, count, ResourceIndex);
    image.relocationTable = ReadDataDirectory(file, directories, count, RelocationIndex);
    image.certificateTable = ReadDataDirectory(file, directories, count, CertificateIndex);
    image.loadConfigTable = ReadDataDirectory(file, directories, count, LoadConfigIndex);
    CheckCertificateTable(file, image.certificateTable);

    image.sections = ReadSections(file, optional + optionalHeaderSize, sectionCount);
    const ImageLayout layout(file, image.sections);
    image.importedDlls = ReadImportedDlls(layout, image.importTable);
    image.resources = ReadResources(layout, image.resourceTable);
    return image;
}

PeImage ParsePeImage(std::vector<std::uint8_t> fileBytes) { return ParsePeImage(MemoryRanges(std::move(fileBytes))); }

PeImage ReadPeImage(const std::string& path) {
    try {
        return ParsePeImage(FileRanges(path));
    } catch (const EPeError& failure) {
        // The message is raised anew with the path in front; exceptions of other types pass
        // through without it.
        throw EPeError(path + ": " + failure.Message());
    }
}

// Searches in the order of the resource tree, so among several languages the first one listed
// wins. Numeric types are compared as text such as "#10". The pointer leads into `image.resources`
// and is valid only while that list is unchanged.
const PeResource* FindResource(const PeImage& image, const std::string& type, const std::string& name) {
    for (const PeResource& resource : image.resources)
        if (EqualIgnoringAsciiCase(resource.type, type) && EqualIgnoringAsciiCase(resource.name, name))
            return &resource;
    return nullptr;
}

}  // namespace pe
