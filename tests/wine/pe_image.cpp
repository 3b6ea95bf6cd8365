/*
 * Parses a PE32 file held whole in memory and gathers its header fields, imported DLL names and
 * resources. ReadPeImage checks the signatures first, then reads the headers at fixed offsets and
 * builds an Image from the section table. The import and resource walks need that Image, because
 * the tables they follow give addresses in the loaded program, not positions in the file. File
 * data is fetched through Reader, which throws an error naming the file when a read goes past the
 * end, so a damaged file ends in an exception.
 */
#include "pe_image.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace wine_test {

namespace {

// Little-endian access to the file's bytes. The wider reads are built from U8, so its bounds check
// covers each byte of them.
class Reader {
public:
    Reader(std::vector<std::uint8_t> bytes, const std::string& path) : bytes_(std::move(bytes)), path_(path) {}

    std::uint32_t U8(std::uint64_t offset) const {
        if (offset >= bytes_.size()) Fail("data beyond the end of the file");
        return bytes_[offset];
    }
    // The lower offset holds the lower byte: 4D 5A reads as 0x5A4D. The unsigned type keeps the
    // shifts in U32 from running into a sign bit.
    std::uint32_t U16(std::uint64_t offset) const { return U8(offset) | U8(offset + 1) << 8; }
    std::uint32_t U32(std::uint64_t offset) const { return U16(offset) | U16(offset + 2) << 16; }
    std::uint64_t Size() const { return bytes_.size(); }

    std::vector<std::uint8_t> Bytes(std::uint64_t offset, std::uint64_t count) const {
        // Offset and count come from 32-bit values, so their 64-bit sum cannot wrap past this
        // check. A count of 0 at the very end gives an empty result.
        if (offset + count > bytes_.size()) Fail("data beyond the end of the file");
        return {bytes_.begin() + static_cast<std::ptrdiff_t>(offset),
                bytes_.begin() + static_cast<std::ptrdiff_t>(offset + count)};
    }

    // Marked noreturn because FileOffset ends in this call without returning a value.
    [[noreturn]] void Fail(const std::string& what) const { throw std::runtime_error(path_ + ": " + what); }

private:
    std::vector<std::uint8_t> bytes_;
    std::string path_;
};

struct Section {
    std::uint32_t virtualAddress, virtualSize, rawOffset, rawSize;
};

class Image {
public:
    Image(const Reader& reader, std::uint64_t sectionTable, unsigned sectionCount) : reader_(reader) {
        for (unsigned i = 0; i < sectionCount; ++i) {
            // Section headers are 40 bytes each. The file has virtual size at +8, virtual address
            // at +12, raw size at +16 and raw offset at +20, so the reads below follow the order
            // of Section's members instead.
            const std::uint64_t entry = sectionTable + 40ull * i;
            sections_.push_back({reader.U32(entry + 12), reader.U32(entry + 8), reader.U32(entry + 20),
                                 reader.U32(entry + 16)});
        }
    }

    // Turns an address relative to the image base into a file position. With a section at virtual
    // address 0x1000 and raw offset 0x400, address 0x1010 becomes 0x410. The larger of the two
    // sizes counts, since raw data is padded to the file alignment and may exceed the virtual
    // size. The first matching section wins.
    std::uint64_t FileOffset(std::uint32_t rva) const {
        for (const Section& s : sections_) {
            if (rva >= s.virtualAddress && rva < s.virtualAddress + std::max(s.virtualSize, s.rawSize)) {
                return s.rawOffset + (rva - s.virtualAddress);
            }
        }
        reader_.Fail("address " + std::to_string(rva) + " lies in no section");
    }

    std::string Text(std::uint32_t rva) const {
        std::string text;
        // A text without its zero byte ends in Reader's exception at the end of the file.
        for (std::uint64_t offset = FileOffset(rva); reader_.U8(offset) != 0; ++offset) {
            text += static_cast<char>(reader_.U8(offset));
        }
        return text;
    }

private:
    // Not owned: the Reader has to outlive the Image.
    const Reader& reader_;
    std::vector<Section> sections_;
};

std::vector<std::string> ImportedDlls(const Reader& reader, const Image& image, std::uint32_t importRva) {
    std::vector<std::string> dlls;
    // Address 0 means the program has no import table; looking it up in the sections would fail.
    if (importRva == 0) return dlls;
    // One 20-byte descriptor per DLL, the name's address at +12; an all-zero one ends the table.
    for (std::uint64_t entry = image.FileOffset(importRva); reader.U32(entry + 12) != 0; entry += 20) {
        dlls.push_back(image.Text(reader.U32(entry + 12)));
    }
    return dlls;
}

// A resource directory entry's name: a counted UTF-16 string (ASCII expected) or a number.
std::string EntryName(const Reader& reader, std::uint64_t directoryStart, std::uint32_t nameField) {
    // A clear top bit marks a number, so 24 becomes "#24"; a set one marks an offset to a string,
    // counted from the start of the resource data.
    if ((nameField & 0x80000000u) == 0) return std::string(1, '#').append(std::to_string(nameField));
    const std::uint64_t text = directoryStart + (nameField & 0x7FFFFFFFu);
    std::string name;
    // The count is in UTF-16 units and takes the first two bytes, so the characters start at +2.
    for (std::uint32_t i = 0; i < reader.U16(text); ++i) name += static_cast<char>(reader.U16(text + 2 + 2 * i));
    return name;
}

// Entries of the directory at `offset` (from the resource section's start):
// pairs of name field and data field.
std::vector<std::pair<std::uint32_t, std::uint32_t>> DirectoryEntries(const Reader& reader, std::uint64_t start,
                                                                      std::uint32_t offset) {
    const std::uint64_t directory = start + offset;
    // A directory header is 16 bytes, with the number of named entries at +12 and of numbered ones
    // at +14. The entries follow in one array of 8 bytes each: entry 2 has its name field at +32
    // and its data field at +36.
    const std::uint32_t count = reader.U16(directory + 12) + reader.U16(directory + 14);
    std::vector<std::pair<std::uint32_t, std::uint32_t>> entries;
    for (std::uint32_t i = 0; i < count; ++i) {
        entries.emplace_back(reader.U32(directory + 16 + 8 * i), reader.U32(directory + 20 + 8 * i));
    }
    return entries;
}

// Walks the three levels type / name / language down to the data entries.
std::vector<PeResource> Resources(const Reader& reader, const Image& image, std::uint32_t resourceRva) {
    std::vector<PeResource> resources;
    if (resourceRva == 0) return resources;
    const std::uint64_t start = image.FileOffset(resourceRva);
    constexpr std::uint32_t kSubdirectory = 0x80000000u;
    for (const auto& [typeField, typeData] : DirectoryEntries(reader, start, 0)) {
        if ((typeData & kSubdirectory) == 0) reader.Fail("resource type without a directory");
        for (const auto& [nameField, nameData] : DirectoryEntries(reader, start, typeData & ~kSubdirectory)) {
            if ((nameData & kSubdirectory) == 0) reader.Fail("resource name without a directory");
            for (const auto& [languageField, leaf] : DirectoryEntries(reader, start, nameData & ~kSubdirectory)) {
                // Directory and data entry offsets count from the start of the resources, but the
                // data entry itself holds an image address, which is why only that one goes
                // through FileOffset. The size follows at +4.
                const std::uint64_t dataEntry = start + leaf;
                resources.push_back({EntryName(reader, start, typeField), EntryName(reader, start, nameField),
                                     static_cast<std::uint16_t>(languageField),
                                     reader.Bytes(image.FileOffset(reader.U32(dataEntry)), reader.U32(dataEntry + 4))});
            }
        }
    }
    return resources;
}

// The image checksum: the file as 16-bit words with the checksum field read as
// zero, added with the carries folded back in, plus the file's length.
std::uint32_t ComputedCheckSum(const Reader& reader, std::uint64_t checkSumOffset) {
    const auto byteAt = [&](std::uint64_t offset) -> std::uint32_t {
        const bool inField = offset >= checkSumOffset && offset < checkSumOffset + 4;
        // Reading zero past the end pads the last word of a file with an odd length.
        return offset >= reader.Size() || inField ? 0 : reader.U8(offset);
    };
    std::uint64_t sum = 0;
    for (std::uint64_t offset = 0; offset < reader.Size(); offset += 2) {
        sum += byteAt(offset) | byteAt(offset + 1) << 8;
        // Folding in each round keeps the sum within 16 bits: 0xFFFF + 2 = 0x10001 becomes 1 + 1 =
        // 2.
        sum = (sum & 0xFFFF) + (sum >> 16);
    }
    sum = (sum & 0xFFFF) + (sum >> 16);
    // The length is added after the folding, so the result can exceed 16 bits.
    return static_cast<std::uint32_t>(sum + reader.Size());
}

}  // namespace

PeImage ReadPeImage(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error(path + ": cannot be opened");
    const Reader reader(std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), {}), path);

    if (reader.U16(0) != 0x5A4D) reader.Fail("no MZ header");
    // The DOS header keeps the position of the PE signature at 0x3C; the 20-byte file header
    // follows the 4-byte signature, then the optional header.
    const std::uint64_t pe = reader.U32(0x3C);
    if (reader.U32(pe) != 0x00004550) reader.Fail("no PE signature");
    const std::uint64_t coff = pe + 4;
    const std::uint64_t optional = coff + 20;
    // The 64-bit format has its data directories at other offsets, so the fixed ones below hold
    // for PE32 only.
    if (reader.U16(optional) != 0x10B) reader.Fail("not a PE32 optional header");

    PeImage result;
    result.fileSize = reader.Size();
    result.machine = static_cast<std::uint16_t>(reader.U16(coff));
    result.subsystem = static_cast<std::uint16_t>(reader.U16(optional + 68));
    result.characteristics = static_cast<std::uint16_t>(reader.U16(coff + 18));
    result.dllCharacteristics = static_cast<std::uint16_t>(reader.U16(optional + 70));
    result.timeDateStamp = reader.U32(coff + 4);
    result.checkSum = reader.U32(optional + 64);
    result.computedCheckSum = ComputedCheckSum(reader, optional + 64);
    // The section table starts where the optional header ends, and that header's size is itself a
    // field, at +16 of the file header.
    const Image image(reader, optional + reader.U16(coff + 16), reader.U16(coff + 2));
    // Data directories start at +96 in PE32: 1 is the import table, 2 the resources,
    // 5 the base relocations.
    result.relocationTableSize = reader.U32(optional + 96 + 5 * 8 + 4);
    // A directory entry is 8 bytes, address then size, so entry 1 lies at +8 and entry 2 at +16.
    result.importedDlls = ImportedDlls(reader, image, reader.U32(optional + 96 + 8));
    result.resources = Resources(reader, image, reader.U32(optional + 96 + 16));
    return result;
}

}  // namespace wine_test
