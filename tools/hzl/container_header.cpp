#include "container_header.h"

#include "hzl_error.h"

namespace hzl {
namespace {

void PutField(ContainerHeader& header, std::int32_t offset, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) header[static_cast<std::size_t>(offset + i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t GetField(const ContainerHeader& header, std::int32_t offset) {
    const std::uint8_t field[4] = {header[offset], header[offset + 1], header[offset + 2], header[offset + 3]};
    return compress::HeaderFieldValue(field);
}

}  // namespace

ContainerHeader EncodeContainerHeader(std::int32_t unpackedSize) {
    ContainerHeader header{};
    PutField(header, compress::SignatureOffset, compress::LZHSignature);
    PutField(header, compress::UnpackedSizeOffset, static_cast<std::uint32_t>(unpackedSize));
    return header;
}

std::int32_t ReadContainerHeader(platform::FileHandle file) {
    ContainerHeader header{};
    const std::int32_t count = platform::FileRead(file, header.data(), compress::StreamOffset);
    if (count < 0) throw EHzlError("read error");
    if (count < compress::SignatureSize || GetField(header, compress::SignatureOffset) != compress::LZHSignature)
        throw EHzlError("not a container (no \"!HZL\" signature)");
    if (count < compress::StreamOffset) throw EHzlError("truncated container: the header is cut short");
    return static_cast<std::int32_t>(GetField(header, compress::UnpackedSizeOffset));
}

}  // namespace hzl
