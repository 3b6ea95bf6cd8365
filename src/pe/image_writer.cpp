#include "pe/image_writer.h"

#include <string>

#include "pe/byte_reader.h"
#include "pe/little_endian.h"
#include "pe/pe_error.h"

namespace pe {
namespace {

constexpr unsigned ResourceDirectory = 2;
constexpr unsigned CertificateDirectory = 4;
constexpr unsigned RelocationDirectory = 5;
constexpr unsigned LoadConfigDirectory = 10;
constexpr std::uint32_t InitializedData = 0x40;
constexpr std::uint64_t SectionHeaderSize = 40;

// Rounds up to a multiple of `alignment`, which must not be zero; a multiple stays as it is.
// 0x1234 with 0x200 gives 0x1433 / 0x200 = 10, times 0x200 = 0x1400.
std::uint64_t Aligned(std::uint64_t value, std::uint64_t alignment) { return (value + alignment - 1) / alignment * alignment; }

// The table has to start its section exactly: the whole section is replaced, so anything stored in
// front of the table would be lost.
std::size_t ResourceSectionIndex(const PeImage& stub) {
    if (!stub.resourceTable.Present()) throw EPeError("the stub has no resources to replace");
    for (std::size_t i = 0; i < stub.sections.size(); ++i)
        if (stub.sections[i].virtualAddress == stub.resourceTable.address) return i;
    throw EPeError("the stub's resource table at " + Hex(stub.resourceTable.address) +
                   " does not start a section of its own");
}

// Where the optional header's fields lie, from the checksum's place in it.
std::uint64_t OptionalHeader(const PeImage& stub) { return stub.checkSumOffset - 64; }

}  // namespace

// Resource data entries hold addresses relative to the image, not to the section, so the new
// section's contents depend on this value. PlanRebuiltImage leaves it unchanged.
std::uint32_t ResourceSectionAddress(const PeImage& stub) {
    return stub.sections[ResourceSectionIndex(stub)].virtualAddress;
}

RebuiltImage PlanRebuiltImage(const PeImage& stub, std::span<const std::uint8_t> stubHeaders,
                              std::uint32_t resourceSectionSize) {
    const auto source = MemoryRanges(std::vector<std::uint8_t>(stubHeaders.begin(), stubHeaders.end()));
    const ByteReader file(*source);
    const std::uint64_t optional = OptionalHeader(stub);
    const std::uint64_t peHeader = optional - 24;
    const std::uint64_t sectionTable = optional + file.U16(peHeader + 4 + 16);
    file.Require(sectionTable, SectionHeaderSize * stub.sections.size(), "truncated headers: the section table");
    const std::uint32_t sectionAlignment = file.U32(optional + 32);
    const std::uint32_t fileAlignment = file.U32(optional + 36);
    const std::uint32_t headerSize = stub.headerSize;
    const std::uint32_t directoryCount = file.U32(optional + 92);
    if (fileAlignment == 0 || sectionAlignment == 0 || (fileAlignment & (fileAlignment - 1)) != 0 ||
        (sectionAlignment & (sectionAlignment - 1)) != 0)
        throw EPeError("the stub's file or section alignment is not a power of two");
    if (headerSize != stubHeaders.size()) throw EPeError("the stub's headers were not given whole");

    const std::size_t resourceIndex = ResourceSectionIndex(stub);
    const Section& resources = stub.sections[resourceIndex];
    if (resources.rawOffset < headerSize) throw EPeError("the stub's resource section overlaps its headers");

    // Only the base relocations may follow the resources: nothing refers to them
    // but their data directory, so they can move.
    std::uint64_t stubEnd = std::uint64_t{resources.rawOffset} + resources.rawSize;
    for (std::size_t i = resourceIndex + 1; i < stub.sections.size(); ++i) {
        const Section& section = stub.sections[i];
        if (!stub.relocationTable.Present() || section.virtualAddress != stub.relocationTable.address ||
            stub.relocationTable.size > section.virtualSize)
            throw EPeError("the stub's section \"" + section.name +
                           "\" follows its resources and is not the base relocations, so it cannot be moved");
        if (section.rawOffset < stubEnd) throw EPeError("the stub's section \"" + section.name + "\" overlaps the one before");
        stubEnd = std::uint64_t{section.rawOffset} + section.rawSize;
    }
    // After the last section only the certificate table may follow (signing
    // tools start it on an 8-byte boundary).
    const std::uint64_t certificateStart = stub.certificateTable.address;
    const bool onlyCertificate =
        stub.IsSigned() ? certificateStart >= stubEnd && certificateStart - stubEnd < 8 &&
                              certificateStart + stub.certificateTable.size == stub.fileSize
                        : stub.fileSize == stubEnd;
    if (!onlyCertificate)
        throw EPeError("the stub carries bytes after its last section that are not its certificate table");

    // No other data directory may point into what changes or moves.
    const std::uint64_t changedFrom = resources.virtualAddress;
    for (std::uint32_t index = 0; index < directoryCount && index < 16; ++index) {
        if (index == ResourceDirectory || index == CertificateDirectory || index == RelocationDirectory) continue;
        const std::uint64_t directory = optional + 96 + 8ull * index;
        const std::uint32_t address = file.U32(directory), size = file.U32(directory + 4);
        if (address != 0 && size != 0 && std::uint64_t{address} + size > changedFrom)
            throw EPeError("the stub's data directory " + std::to_string(index) +
                           " points into its resources or what follows them");
    }

    RebuiltImage image;
    image.headers.assign(stubHeaders.begin(), stubHeaders.end());
    image.checkSumOffset = stub.checkSumOffset;
    PutU32(image.headers, stub.checkSumOffset, 0);
    image.pieces.push_back({ImagePiece::Kind::Stub, headerSize, resources.rawOffset - std::uint64_t{headerSize}});

    const std::uint64_t resourceRaw = Aligned(resourceSectionSize, fileAlignment);
    image.pieces.push_back({ImagePiece::Kind::Resources, 0, resourceSectionSize});
    image.pieces.push_back({ImagePiece::Kind::Zeros, 0, resourceRaw - resourceSectionSize});
    const std::uint64_t resourceEntry = sectionTable + SectionHeaderSize * resourceIndex;
    PutU32(image.headers, resourceEntry + 8, resourceSectionSize);
    PutU32(image.headers, resourceEntry + 16, static_cast<std::uint32_t>(resourceRaw));

    std::uint64_t nextAddress = Aligned(std::uint64_t{resources.virtualAddress} + resourceSectionSize, sectionAlignment);
    std::uint64_t nextOffset = resources.rawOffset + resourceRaw;
    std::uint64_t imageEnd = nextAddress;
    for (std::size_t i = resourceIndex + 1; i < stub.sections.size(); ++i) {
        const Section& section = stub.sections[i];
        const std::uint64_t entry = sectionTable + SectionHeaderSize * i;
        if (nextAddress > 0xFFFFFFFFu || nextOffset > 0xFFFFFFFFu) throw EPeError("the program would exceed 4 GiB");
        PutU32(image.headers, entry + 12, static_cast<std::uint32_t>(nextAddress));
        PutU32(image.headers, entry + 20, static_cast<std::uint32_t>(nextOffset));
        PutU32(image.headers, optional + 96 + 8 * RelocationDirectory, static_cast<std::uint32_t>(nextAddress));
        image.pieces.push_back({ImagePiece::Kind::Stub, section.rawOffset, section.rawSize});
        imageEnd = Aligned(nextAddress + section.virtualSize, sectionAlignment);
        nextAddress = imageEnd;
        nextOffset += section.rawSize;
    }
    if (imageEnd > 0xFFFFFFFFu || nextOffset > 0xFFFFFFFFu) throw EPeError("the program would exceed 4 GiB");
    image.fileSize = nextOffset;

    PutU32(image.headers, optional + 56, static_cast<std::uint32_t>(imageEnd));  // SizeOfImage
    if ((resources.characteristics & InitializedData) != 0) {
        const std::uint32_t initialized = file.U32(optional + 8);
        PutU32(image.headers, optional + 8,
               static_cast<std::uint32_t>(initialized - Aligned(resources.rawSize, fileAlignment) + resourceRaw));
    }
    PutU32(image.headers, optional + 96 + 8 * ResourceDirectory, resources.virtualAddress);
    PutU32(image.headers, optional + 96 + 8 * ResourceDirectory + 4, resourceSectionSize);
    if (directoryCount > CertificateDirectory) {
        PutU32(image.headers, optional + 96 + 8 * CertificateDirectory, 0);
        PutU32(image.headers, optional + 96 + 8 * CertificateDirectory + 4, 0);
    }
    return image;
}

const Section* LoadConfigSectionOf(const PeImage& stub) {
    for (const Section& section : stub.sections)
        if (section.name == LoadConfigSection) return &section;
    return nullptr;
}

void PointLoadConfigDirectory(const PeImage& stub, const Section& section, std::uint32_t size, RebuiltImage& image) {
    if (stub.loadConfigTable.Present()) return;
    if (size == 0 || size > section.virtualSize || size > section.rawSize)
        throw EPeError("the stub's load configuration gives the size " + std::to_string(size) +
                       ", which its section \"" + section.name + "\" does not hold");
    const std::uint64_t optional = OptionalHeader(stub);
    const auto source = MemoryRanges(image.headers);
    const ByteReader file(*source);
    if (file.U32(optional + 92) <= LoadConfigDirectory)
        throw EPeError("the stub's headers hold no load configuration directory");
    PutU32(image.headers, optional + 96 + 8 * LoadConfigDirectory, section.virtualAddress);
    PutU32(image.headers, optional + 96 + 8 * LoadConfigDirectory + 4, size);
}

// Chunks may be cut anywhere, because `length_` carries the position, and with it the parity, from
// call to call. Adding 0x12 and then 0x34 separately gives 0x12 + 0x3400, the same as the word
// 0x3412 in one call.
void CheckSumAccumulator::Add(std::span<const std::uint8_t> bytes) {
    const std::uint8_t* next = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        // Whole words at an even offset that stop short of the stored checksum;
        // the odd byte and the checksum's own bytes one at a time.
        std::uint64_t run = 0;
        if (length_ % 2 == 0) {
            run = left & ~std::size_t{1};
            // Cuts the run off in front of the stored checksum, or to nothing inside it. With the
            // checksum at 0xD8, a first chunk of 0x400 bytes is taken as 0xD8 bytes in words, four
            // single bytes that are skipped, then 0x324 bytes in words.
            if (length_ < checkSumOffset_ + 4 && checkSumOffset_ < length_ + run)
                run = length_ < checkSumOffset_ ? (checkSumOffset_ - length_) & ~std::uint64_t{1} : 0;
        }
        if (run == 0) {
            const bool stored = length_ >= checkSumOffset_ && length_ - checkSumOffset_ < 4;
            // A stored checksum byte adds nothing to the sum but still counts in the length. A
            // byte at an odd offset is the high half of its word.
            if (!stored) sum_ += (length_ % 2 == 0) ? *next : std::uint32_t{*next} << 8;
            ++length_, ++next, --left;
            continue;
        }
        // Carries can wait in 64 bits: even 4 GiB holds 2^31 words below 2^16, a sum under 2^47.
        std::uint64_t sum = 0;
        for (std::uint64_t k = 0; k < run; k += 2) sum += next[k] | std::uint32_t{next[k + 1]} << 8;
        sum_ += sum;
        length_ += run, next += run, left -= static_cast<std::size_t>(run);
    }
}

// Zeros change no sum, but the position must move on, or the parity and the checksum's place would
// be wrong for the bytes that follow.
void CheckSumAccumulator::AddZeros(std::uint64_t count) { length_ += count; }

// One fold may leave a new carry, hence the loop: 0x2FFFF becomes 0x10001, then 2. The length is
// added after folding and is not folded itself.
std::uint32_t CheckSumAccumulator::Finish() const {
    std::uint64_t sum = sum_;
    while (sum >> 16 != 0) sum = (sum & 0xFFFF) + (sum >> 16);
    return static_cast<std::uint32_t>(sum + length_);
}

}  // namespace pe
