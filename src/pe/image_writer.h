#pragma once
// A program image rebuilt around a new resource section: every byte of the stub
// kept except where the new section goes. The resource section keeps its place
// and address; sections after it (only the base relocations may follow it, which
// nothing but their data directory addresses) move up behind it. The headers get
// the new section table, SizeOfImage, SizeOfInitializedData, the resource and
// relocation directories; the certificate table is dropped (a signature would no
// longer match) and the checksum is left zero for the writer to fill in.
//
// The plan says what the output holds in order, so that the caller can stream
// the stub's sections and the resources' bytes from files; nothing is held but
// the headers.

#include <cstdint>
#include <span>
#include <vector>

#include "pe/pe_image.h"

namespace pe {

struct ImagePiece {
    enum class Kind { Stub, Resources, Zeros };
    Kind kind = Kind::Stub;
    std::uint64_t stubOffset = 0;  // Stub: where the bytes lie in the stub
    std::uint64_t size = 0;
};

struct RebuiltImage {
    std::vector<std::uint8_t> headers;  // the output's first bytes, checksum zero
    std::vector<ImagePiece> pieces;     // what follows the headers, in order
    std::uint64_t fileSize = 0;
    std::uint64_t checkSumOffset = 0;
};

// The address the new resource section will lie at: the stub's own resource
// section's. EPeError when the stub's resources cannot be replaced (no resource
// section, or one that does not start with the resource table).
std::uint32_t ResourceSectionAddress(const PeImage& stub);

// Plans the image. `stubHeaders` are the stub's first `headerSize` bytes, as
// ReadBytes gives them (they must reach the end of the section table). EPeError says why a stub cannot be
// rebuilt: a section after the resources other than the relocations, a data
// directory pointing into moved data, bytes after the last section that are not
// its certificate table.
RebuiltImage PlanRebuiltImage(const PeImage& stub, std::span<const std::uint8_t> stubHeaders,
                              std::uint32_t resourceSectionSize);

// The checksum the optional header stores, summed while the file is written:
// little-endian 16-bit words, the stored checksum's four bytes taken as zero,
// carries folded back in, plus the length.
class CheckSumAccumulator {
public:
    explicit CheckSumAccumulator(std::uint64_t checkSumOffset) : checkSumOffset_(checkSumOffset) {}
    void Add(std::span<const std::uint8_t> bytes);
    void AddZeros(std::uint64_t count);
    std::uint32_t Finish() const;

private:
    std::uint64_t checkSumOffset_;
    std::uint64_t length_ = 0;
    std::uint64_t sum_ = 0;
};

// The section a stub's load configuration lies alone in, for a linker that does
// not point the load configuration directory at it (the GNU linker before 2.42);
// nullptr when the stub has none.
inline constexpr char LoadConfigSection[] = ".loadcfg";
const Section* LoadConfigSectionOf(const PeImage& stub);

// Points the planned image's load configuration directory at that section, with
// `size`, the configuration's own first field, when the stub's directory is
// empty. EPeError when the size does not fit the section or the headers hold no
// such directory.
void PointLoadConfigDirectory(const PeImage& stub, const Section& section, std::uint32_t size, RebuiltImage& image);

}  // namespace pe
