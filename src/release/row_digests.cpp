#include "release/row_digests.h"

#include <cstdio>

#include "lzh/unpack_with.h"
#include "release/container_header.h"
#include "runtime/crc32.h"
#include "system/build_system.h"
#include "system/file_source.h"
#include "system/hzl_error.h"
#include "system/open_file.h"
#include "system/report_failure.h"

namespace hzl {
namespace {

std::string Hex(std::uint32_t value) {
    char text[9];
    std::snprintf(text, sizeof text, "%08X", value);
    return text;
}

// `what` says what is not as built; the digests follow.
std::string Mismatch(const std::string& what, std::uint32_t found, std::uint32_t recorded) {
    return what + " (CRC-32 " + Hex(found) + ", the table records " + Hex(recorded) + "): the file is damaged";
}

// The running digest of what the decoder writes; one decoding at a time.
std::uint32_t expandedDigest = 0;

void AddToDigest(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted) {
    expandedDigest = rtl::Crc32(buffer, count, expandedDigest);
    accepted = count;
}

std::uint32_t ResourceDigest(const pe::PeImage& image, const pe::PeResource& resource) {
    std::uint32_t digest = 0;
    pe::StreamBytes(image, resource.fileOffset, resource.size,
                    [&](std::span<const std::uint8_t> chunk) { digest = rtl::Crc32(chunk.data(), chunk.size(), digest); });
    return digest;
}

}  // namespace

std::uint32_t FileDigest(const std::string& path, std::uint64_t size) {
    InputFile file = InputFile::Open(path);
    std::vector<std::uint8_t> block(1 << 20);
    std::uint32_t digest = 0;
    std::uint64_t read = 0;
    // One byte past the size tells a file that grew; more is not read.
    for (std::size_t count; read <= size && (count = file.Read(block.data(), block.size())) > 0; read += count)
        digest = rtl::Crc32(block.data(), count, digest);
    if (read != size)
        throw EHzlError(path + ": changed while the program was built (" + std::to_string(size) + " bytes expected)");
    return digest;
}

std::uint32_t ExpandedDigest(const std::string& path) {
    OpenFile container = OpenFile::ForReading(path);
    const std::int32_t unpackedSize = ReadContainerHeader(container.Handle());
    StartFileSource(container.Handle(), UINT64_MAX, nullptr);
    expandedDigest = 0;
    lzh::LZHUnpackWith<ReadFromFile, AddToDigest>(unpackedSize);
    return expandedDigest;
}

void CheckStoredBytes(const PreInstaller& preInstaller, const std::string& path) {
    if (!preInstaller.ownTable) return;
    std::size_t damaged = 0;
    for (std::size_t i = 0; i < preInstaller.payload.size(); ++i) {
        const std::uint32_t recorded = preInstaller.ownTable->rows.at(i).digest;
        const std::uint32_t found = ResourceDigest(preInstaller.image, *preInstaller.payload[i].resource);
        if (found == recorded) continue;
        ++damaged;
        ReportFailure(path, RowName(preInstaller.payload[i].row) + ": " +
                                Mismatch("its stored bytes are not those it was built with", found, recorded));
    }
    if (damaged > 0)
        throw EHzlError(std::to_string(damaged) + " of " + std::to_string(preInstaller.payload.size()) +
                        " rows are not as they were built: the file is damaged and should be downloaded again");
}

std::string SetupProgramFault(const PreInstaller& preInstaller, std::uint32_t digest) {
    if (!preInstaller.ownTable || digest == preInstaller.ownTable->setupDigest) return "";
    return Mismatch(std::string(SetupProgramName) + " as it expands is not the one it was built with", digest,
                    preInstaller.ownTable->setupDigest);
}

}  // namespace hzl
