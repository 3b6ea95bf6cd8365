// The resource writer and the image rebuild, read back by the PE reader: the
// input describes resources (type, name, language, size; named or numbered),
// the writer lays out a section for them, the rebuild puts it into a small stub
// (code, resources, base relocations, a certificate table when the input asks),
// and the image assembled from the plan must read back with exactly those
// resources, their bytes where the layout put them, the relocations moved with
// their directory, no certificate table and the right checksum. Refusals
// (duplicate keys, names too long) are EPeError, never a crash.
//
// Seeds (corpus/resource_writer): a few resources of each kind; a duplicate.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "pe/image_writer.h"
#include "pe/pe_error.h"
#include "pe/pe_image.h"
#include "pe/resource_writer.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

void Require(bool condition) {
    if (!condition) std::abort();
}

void Put(Bytes& bytes, std::size_t at, std::uint32_t value, int count) {
    for (int i = 0; i < count; ++i) bytes[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

// Headers, .text, an empty .rsrc and .reloc, each 0x200 bytes in the file.
Bytes SmallStub(bool signedStub) {
    Bytes file(0xA00, 0);
    file[0] = 'M', file[1] = 'Z';
    Put(file, 0x3C, 0x40, 4);
    Put(file, 0x40, 0x4550, 4);
    Put(file, 0x44, 0x14C, 2);
    Put(file, 0x46, 3, 2);
    Put(file, 0x54, 224, 2);
    Put(file, 0x56, 0x0102, 2);
    const std::size_t optional = 0x58;
    Put(file, optional, 0x10B, 2);
    Put(file, optional + 16, 0x1000, 4);  // entry point
    Put(file, optional + 28, 0x400000, 4);
    Put(file, optional + 32, 0x1000, 4);  // section alignment
    Put(file, optional + 36, 0x200, 4);   // file alignment
    Put(file, optional + 48, 4, 2);
    Put(file, optional + 56, 0x4000, 4);  // SizeOfImage
    Put(file, optional + 60, 0x400, 4);   // SizeOfHeaders
    Put(file, optional + 68, 2, 2);
    Put(file, optional + 92, 16, 4);
    Put(file, optional + 96 + 8 * 2, 0x2000, 4), Put(file, optional + 96 + 8 * 2 + 4, 16, 4);
    Put(file, optional + 96 + 8 * 5, 0x3000, 4), Put(file, optional + 96 + 8 * 5 + 4, 8, 4);
    const char* names[] = {".text", ".rsrc", ".reloc"};
    const std::uint32_t sizes[] = {0x10, 0x10, 8}, flags[] = {0x60000020, 0x40000040, 0x42000040};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t entry = optional + 224 + 40 * i;
        for (std::size_t k = 0; names[i][k] != 0; ++k) file[entry + k] = static_cast<std::uint8_t>(names[i][k]);
        Put(file, entry + 8, sizes[i], 4);
        Put(file, entry + 12, 0x1000 * static_cast<std::uint32_t>(i + 1), 4);
        Put(file, entry + 16, 0x200, 4);
        Put(file, entry + 20, 0x400 + 0x200 * static_cast<std::uint32_t>(i), 4);
        Put(file, entry + 36, flags[i], 4);
    }
    Put(file, 0x800, 0x1000, 4), Put(file, 0x804, 8, 4);  // one relocation block, no entries
    if (signedStub) {
        Put(file, optional + 96 + 8 * 4, 0xA00, 4), Put(file, optional + 96 + 8 * 4 + 4, 16, 4);
        file.resize(0xA10, 0xCC);
    }
    return file;
}

// Reads the resources the input describes: per resource 6 bytes (kind, type,
// name, language, size), a named name taking its letters from what follows.
std::vector<pe::ResourceToWrite> Describe(const std::uint8_t* data, std::size_t size) {
    std::vector<pe::ResourceToWrite> resources;
    std::size_t at = 1;
    while (at + 6 <= size && resources.size() < 40) {
        const std::uint8_t kind = data[at];
        pe::ResourceToWrite resource;
        resource.type = (kind & 1) ? std::string(1, '#').append(std::to_string(data[at + 1] % 24 + 1))
                                   : std::string((kind & 2) ? "FILE" : "DATA");
        if (kind & 4) {
            const std::size_t length = data[at + 2] % 12 + 1;
            for (std::size_t k = 0; k < length; ++k)
                resource.name += static_cast<char>('A' + (at + 6 + k < size ? data[at + 6 + k] : k) % 26);
        } else {
            resource.name = std::string(1, '#').append(std::to_string(data[at + 2] | (kind & 0xF0) << 4));
        }
        resource.language = static_cast<std::uint16_t>(data[at + 3] | (kind & 8) << 7);
        resource.codePage = kind;
        resource.size = static_cast<std::uint32_t>(data[at + 4] | (data[at + 5] & 0x1F) << 8);
        resources.push_back(resource);
        at += 6 + ((kind & 4) ? data[at + 2] % 12 + 1 : 0);
    }
    return resources;
}

std::uint8_t DataByte(std::size_t resource, std::uint32_t offset) {
    return static_cast<std::uint8_t>(resource * 31 + offset * 7 + (offset >> 8));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::vector<pe::ResourceToWrite> resources = Describe(data, size);
    const Bytes stubBytes = SmallStub((data[0] & 1) != 0);
    const pe::PeImage stub = pe::ParsePeImage(stubBytes);
    pe::ResourceSectionLayout layout;
    try {
        layout = pe::LayOutResourceSection(resources, pe::ResourceSectionAddress(stub));
    } catch (const pe::EPeError&) {
        return 0;  // a duplicate key: refused
    }
    Require(layout.tree.size() <= layout.size);
    const Bytes headers(stubBytes.begin(), stubBytes.begin() + 0x400);
    const pe::RebuiltImage plan = pe::PlanRebuiltImage(stub, headers, layout.size);

    Bytes image = plan.headers;
    for (const pe::ImagePiece& piece : plan.pieces) {
        const std::size_t start = image.size();
        if (piece.kind == pe::ImagePiece::Kind::Stub)
            image.insert(image.end(), stubBytes.begin() + static_cast<std::ptrdiff_t>(piece.stubOffset),
                         stubBytes.begin() + static_cast<std::ptrdiff_t>(piece.stubOffset + piece.size));
        else
            image.resize(start + piece.size, 0);
        if (piece.kind != pe::ImagePiece::Kind::Resources) continue;
        std::copy(layout.tree.begin(), layout.tree.end(), image.begin() + static_cast<std::ptrdiff_t>(start));
        for (std::size_t i = 0; i < resources.size(); ++i) {
            Require(layout.dataOffsets[i] >= layout.tree.size() && layout.dataOffsets[i] % 8 == 0);
            Require(std::uint64_t{layout.dataOffsets[i]} + resources[i].size <= layout.size);
            for (std::uint32_t k = 0; k < resources[i].size; ++k) image[start + layout.dataOffsets[i] + k] = DataByte(i, k);
        }
    }
    Require(image.size() == plan.fileSize);
    pe::CheckSumAccumulator sum(plan.checkSumOffset);
    sum.Add(image);
    Put(image, plan.checkSumOffset, sum.Finish(), 4);

    const pe::PeImage rebuilt = pe::ParsePeImage(image);
    Require(!rebuilt.IsSigned());
    Require(rebuilt.checkSum == pe::ComputeCheckSum(rebuilt));
    Require(rebuilt.resources.size() == resources.size());
    Require(rebuilt.relocationTable.size == 8 && rebuilt.sections.size() == 3 &&
            rebuilt.relocationTable.address == rebuilt.sections[2].virtualAddress);
    Require(pe::ReadBytes(rebuilt, rebuilt.sections[2].rawOffset, 8) == Bytes({0, 0x10, 0, 0, 8, 0, 0, 0}));
    for (std::size_t i = 0; i < resources.size(); ++i) {
        bool found = false;
        for (const pe::PeResource& read : rebuilt.resources) {
            if (read.type != resources[i].type || read.name != resources[i].name || read.language != resources[i].language)
                continue;
            Require(!found && read.size == resources[i].size && read.codePage == resources[i].codePage);
            const Bytes bytes = pe::ReadBytes(rebuilt, read.fileOffset, read.size);
            for (std::uint32_t k = 0; k < read.size; ++k) Require(bytes[k] == DataByte(i, k));
            found = true;
        }
        Require(found);
    }
    return 0;
}
