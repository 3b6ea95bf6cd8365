// A resource's bytes, or any other range of an image's file, read when asked
// for: copied whole for small things, streamed in chunks for the payload.
#include <algorithm>

#include "pe/byte_reader.h"
#include "pe/pe_error.h"
#include "pe/pe_image.h"

namespace pe {
namespace {

void RequireInFile(const PeImage& image, std::uint64_t offset, std::uint64_t count) {
    if (offset > image.fileSize || count > image.fileSize - offset)
        throw EPeError(std::to_string(count) + " bytes at " + Hex(offset) + " lie past the end of the file");
}

}  // namespace

std::vector<std::uint8_t> ReadBytes(const PeImage& image, std::uint64_t offset, std::uint64_t count) {
    RequireInFile(image, offset, count);
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
    if (count > 0) image.file->ReadAt(offset, bytes.data(), bytes.size());
    return bytes;
}

void StreamBytes(const PeImage& image, std::uint64_t offset, std::uint64_t count, const ChunkSink& sink) {
    RequireInFile(image, offset, count);
    std::vector<std::uint8_t> chunk(static_cast<std::size_t>(std::min<std::uint64_t>(count, StreamChunkSize)));
    for (std::uint64_t done = 0; done < count;) {
        const auto part = static_cast<std::size_t>(std::min<std::uint64_t>(count - done, chunk.size()));
        image.file->ReadAt(offset + done, chunk.data(), part);
        sink({chunk.data(), part});
        done += part;
    }
}

}  // namespace pe
