#pragma once
// A reader of 32-bit Windows program files (PE32) for the tools and the tests:
// the file and optional headers, the sections, the data directories, the
// imported DLLs and the resources with where their bytes lie.
//
// The file is read by ranges (range_source.h), never whole: headers and the
// resource tree through a small block, a resource's bytes when asked for,
// streamed in bounded chunks. Memory stays the same whatever the file's size.
//
// The file is hostile input. Every offset and size read from it is checked
// against the file (64-bit sums, so nothing wraps), counts are capped, and the
// resource tree is walked three levels deep (type, name, language) with every
// directory visited at most once. A resource's bytes must lie inside the
// section that holds the resource table. Anything that does not fit raises
// EPeError saying what is wrong; texts from the file are shown escaped
// (display_text.h). Version information and the payload table are read from the
// resources by version_info.h and payload_table.h.

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "pe/range_source.h"

namespace pe {

inline constexpr std::uint16_t MachineI386 = 0x14C;
inline constexpr std::uint16_t SubsystemGui = 2;
inline constexpr std::uint16_t SubsystemConsole = 3;

// Caps on the counts a file states, far above what any real program has.
inline constexpr unsigned MaxSections = 96;             // the Windows loader's own limit
inline constexpr unsigned MaxImportedDlls = 4096;
inline constexpr unsigned MaxResources = 16384;
inline constexpr unsigned MaxResourceNameLength = 256;  // UTF-16 code units

struct DataDirectory {
    std::uint32_t address = 0;  // a relative virtual address; a file offset for the certificate table
    std::uint32_t size = 0;
    bool Present() const { return address != 0 && size != 0; }
};

struct Section {
    std::string name;  // up to 8 characters
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;
    std::uint32_t rawOffset = 0;  // where its bytes start in the file
    std::uint32_t rawSize = 0;    // how many bytes the file holds
    std::uint32_t characteristics = 0;
};

struct PeResource {
    std::string type;  // a name in UTF-8 ("FILE") or "#" and the number ("#24" for the manifest)
    std::string name;  // likewise
    std::uint16_t language = 0;
    std::uint32_t codePage = 0;
    std::uint64_t fileOffset = 0;  // where its bytes lie in the file, inside the resource section
    std::uint32_t size = 0;
};

struct PeImage {
    std::uint16_t machine = 0;             // MachineI386
    std::uint16_t subsystem = 0;           // SubsystemGui
    std::uint16_t characteristics = 0;     // of the file header: executable, 32-bit machine, ...
    std::uint16_t dllCharacteristics = 0;  // dynamic base, NX compatible, no SEH, ...
    std::uint32_t timeDateStamp = 0;       // of the file header
    std::uint32_t imageBase = 0;           // the preferred load address
    std::uint32_t checkSum = 0;            // as stored in the optional header; ComputeCheckSum gives the right one
    std::uint64_t checkSumOffset = 0;      // where the file stores it
    std::uint32_t headerSize = 0;          // SizeOfHeaders: the bytes a rebuild takes as the headers
    DataDirectory importTable;
    DataDirectory resourceTable;
    DataDirectory relocationTable;   // base relocations, which let the loader move the image
    DataDirectory certificateTable;  // present when the file carries an Authenticode signature
    DataDirectory loadConfigTable;
    std::vector<Section> sections;
    std::vector<std::string> importedDlls;
    std::vector<PeResource> resources;  // in the order of the resource tree
    std::uint64_t fileSize = 0;
    std::shared_ptr<const RangeSource> file;  // read by ReadBytes and StreamBytes

    bool IsSigned() const { return certificateTable.Present(); }
};

// Reads an image from a file's bytes; EPeError names what is wrong.
PeImage ParsePeImage(std::shared_ptr<const RangeSource> file);
PeImage ParsePeImage(std::vector<std::uint8_t> fileBytes);

// Reads the file at `path`; EPeError "PATH: what is wrong" (also when it cannot
// be read).
PeImage ReadPeImage(const std::string& path);

// A copy of `count` bytes at `offset` of the image's file, for small things (a
// header, a resource of a stub); EPeError when the range is not in the file.
std::vector<std::uint8_t> ReadBytes(const PeImage& image, std::uint64_t offset, std::uint64_t count);

// Hands the `count` bytes at `offset` to `sink` in order, in chunks of at most
// StreamChunkSize bytes; EPeError when the range is not in the file. Whatever
// `sink` raises ends the stream.
inline constexpr std::size_t StreamChunkSize = 1 << 16;
using ChunkSink = std::function<void(std::span<const std::uint8_t> chunk)>;
void StreamBytes(const PeImage& image, std::uint64_t offset, std::uint64_t count, const ChunkSink& sink);

// The first resource of `type` and `name` in any language; names are compared
// ignoring the case of A-Z, as the system's lookup does. Null when there is none.
const PeResource* FindResource(const PeImage& image, const std::string& type, const std::string& name);

// The PE checksum of the file: its 16-bit words summed with end-around carry,
// the stored checksum left out, plus the file's length. Reads the file by ranges.
std::uint32_t ComputeCheckSum(const PeImage& image);

}  // namespace pe
