#include "release/container_header.h"

#include "system/hzl_error.h"

namespace hzl {
namespace {

std::uint32_t GetField(std::span<const std::uint8_t> header, std::int32_t offset) {
    const std::uint8_t field[4] = {header[offset], header[offset + 1], header[offset + 2], header[offset + 3]};
    return compress::HeaderFieldValue(field);
}

}  // namespace

std::int32_t ParseContainerHeader(std::span<const std::uint8_t> start) {
    if (start.size() < compress::SignatureSize || GetField(start, compress::SignatureOffset) != compress::LZHSignature)
        throw EHzlError("not a container (no \"!HZL\" signature)");
    if (start.size() < compress::StreamOffset) throw EHzlError("truncated container: the header is cut short");
    return static_cast<std::int32_t>(GetField(start, compress::UnpackedSizeOffset));
}

std::vector<std::uint8_t> ReadResourceStart(const pe::PeImage& image, const pe::PeResource& resource) {
    const std::uint32_t count = resource.size < compress::StreamOffset ? resource.size : compress::StreamOffset;
    return pe::ReadBytes(image, resource.fileOffset, count);
}

std::int32_t ReadContainerHeader(platform::FileHandle file) {
    compress::ContainerHeader header{};
    const std::int32_t count = platform::FileRead(file, header.data(), compress::StreamOffset);
    if (count < 0) throw EHzlError("read error");
    return ParseContainerHeader(std::span<const std::uint8_t>(header.data(), static_cast<std::size_t>(count)));
}

}  // namespace hzl
