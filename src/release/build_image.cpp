#include "release/build_image.h"

#include <algorithm>
#include <numeric>

#include "pe/image_writer.h"
#include "pe/little_endian.h"
#include "platform/file_io.h"
#include "runtime/crc32.h"
#include "system/build_system.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

constexpr std::uint64_t BlockSize = 1 << 20;

// The output with its running checksum.
class ImageOutput {
public:
    ImageOutput(StagedOutput& staged, std::uint64_t checkSumOffset) : staged_(staged), checkSum_(checkSumOffset) {}

    void Write(std::span<const std::uint8_t> bytes) {
        WriteToFile(bytes.data(), bytes.size());
        checkSum_.Add(bytes);
        written_ += bytes.size();
    }

    void WriteZeros(std::uint64_t count) {
        static const std::uint8_t zeros[4096] = {};
        for (std::uint64_t left = count; left > 0;) {
            const std::size_t part = static_cast<std::size_t>(std::min<std::uint64_t>(left, sizeof zeros));
            WriteToFile(zeros, part);
            left -= part;
        }
        checkSum_.AddZeros(count);
        written_ += count;
    }

    // The file's bytes, which must be those its size and digest were taken of:
    // the table records the digest, and the program refuses other bytes.
    void CopyFile(const std::string& path, std::uint64_t expectedSize, std::uint32_t expectedDigest,
                  std::vector<std::uint8_t>& block) {
        InputFile input = InputFile::Open(path);
        std::uint64_t copied = 0;
        std::uint32_t digest = 0;
        while (copied < expectedSize) {
            const std::size_t want = static_cast<std::size_t>(std::min<std::uint64_t>(block.size(), expectedSize - copied));
            const std::size_t count = input.Read(block.data(), want);
            if (count == 0) break;
            Write(std::span<const std::uint8_t>(block.data(), count));
            digest = rtl::Crc32(block.data(), count, digest);
            copied += count;
        }
        std::uint8_t more = 0;
        if (copied != expectedSize || input.Read(&more, 1) != 0 || digest != expectedDigest)
            throw EHzlError(path + ": changed while the program was built (" + std::to_string(expectedSize) +
                            " bytes expected)");
    }

    std::uint64_t Written() const { return written_; }

    // Closes the file and fills in the checksum.
    void Finish(std::uint64_t checkSumOffset) {
        std::uint8_t bytes[4];
        pe::PutU32(bytes, 0, checkSum_.Finish());
        staged_.CloseFile();
        PatchFile(staged_.TemporaryPath(), checkSumOffset, bytes, sizeof bytes);
    }

private:
    void WriteToFile(const std::uint8_t* bytes, std::size_t count) {
        for (std::size_t done = 0; done < count;) {
            const auto part = static_cast<std::int32_t>(std::min<std::size_t>(count - done, BlockSize));
            if (platform::FileWrite(staged_.Handle(), bytes + done, part) != part)
                throw EHzlError("cannot write " + staged_.TemporaryPath() + " (disk full or I/O error)");
            done += static_cast<std::size_t>(part);
        }
    }

    StagedOutput& staged_;
    pe::CheckSumAccumulator checkSum_;
    std::uint64_t written_ = 0;
};

// The stub's bytes from `stubOffset` on, with the table's bytes where they overlap its place.
std::span<const std::uint8_t> WithTable(std::span<const std::uint8_t> chunk, std::uint64_t stubOffset,
                                        const pe::TablePlace& place, std::span<const std::uint8_t> table,
                                        std::vector<std::uint8_t>& copy, std::uint64_t& placed) {
    const std::uint64_t first = std::max(stubOffset, place.fileOffset);
    const std::uint64_t end = std::min(stubOffset + chunk.size(), place.fileOffset + table.size());
    if (first >= end) return chunk;
    placed += end - first;
    copy.assign(chunk.begin(), chunk.end());
    std::copy(table.begin() + static_cast<std::ptrdiff_t>(first - place.fileOffset),
              table.begin() + static_cast<std::ptrdiff_t>(end - place.fileOffset),
              copy.begin() + static_cast<std::ptrdiff_t>(first - stubOffset));
    return copy;
}

}  // namespace

void WriteImage(const Stub& stub, std::span<const std::uint8_t> table, const std::vector<ResourceData>& resources,
                StagedOutput& staged) {
    if (table.size() != stub.place.size)
        throw EHzlError(stub.path + ": a payload table of " + std::to_string(table.size()) + " bytes for a place of " +
                        std::to_string(stub.place.size));
    std::vector<pe::ResourceToWrite> entries;
    for (const ResourceData& resource : resources) entries.push_back(resource.entry);
    const pe::ResourceSectionLayout layout = pe::LayOutResourceSection(entries, pe::ResourceSectionAddress(stub.image));

    const std::vector<std::uint8_t> headers = pe::ReadBytes(stub.image, 0, stub.image.headerSize);
    pe::RebuiltImage plan = pe::PlanRebuiltImage(stub.image, headers, layout.size);
    if (const pe::Section* loadConfig = pe::LoadConfigSectionOf(stub.image)) {
        const std::vector<std::uint8_t> size = pe::ReadBytes(stub.image, loadConfig->rawOffset, 4);
        pe::PointLoadConfigDirectory(stub.image, *loadConfig, pe::GetU32(size, 0), plan);
    }

    // The data in the order of the section.
    std::vector<std::size_t> order(resources.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](std::size_t a, std::size_t b) { return layout.dataOffsets[a] < layout.dataOffsets[b]; });

    ImageOutput output(staged, plan.checkSumOffset);
    std::uint64_t placed = 0;  // bytes of the table written
    std::vector<std::uint8_t> block(BlockSize);
    output.Write(plan.headers);
    for (const pe::ImagePiece& piece : plan.pieces) {
        switch (piece.kind) {
            case pe::ImagePiece::Kind::Stub: {
                std::uint64_t at = piece.stubOffset;
                std::vector<std::uint8_t> copy;
                pe::StreamBytes(stub.image, piece.stubOffset, piece.size, [&](std::span<const std::uint8_t> chunk) {
                    output.Write(WithTable(chunk, at, stub.place, table, copy, placed));
                    at += chunk.size();
                });
                break;
            }
            case pe::ImagePiece::Kind::Zeros:
                output.WriteZeros(piece.size);
                break;
            case pe::ImagePiece::Kind::Resources: {
                const std::uint64_t sectionStart = output.Written();
                output.Write(layout.tree);
                for (const std::size_t index : order) {
                    output.WriteZeros(sectionStart + layout.dataOffsets[index] - output.Written());
                    const ResourceData& resource = resources[index];
                    if (resource.file.empty())
                        output.Write(resource.bytes);
                    else
                        output.CopyFile(resource.file, resource.entry.size, resource.digest, block);
                }
                output.WriteZeros(sectionStart + layout.size - output.Written());
                break;
            }
        }
    }
    if (placed != table.size())
        throw EHzlError(stub.path + ": the payload table's place is not among the bytes the program keeps");
    if (output.Written() != plan.fileSize)
        throw EHzlError(staged.TemporaryPath() + ": " + std::to_string(output.Written()) + " bytes written where the plan has " +
                        std::to_string(plan.fileSize));
    output.Finish(plan.checkSumOffset);
}

}  // namespace hzl
