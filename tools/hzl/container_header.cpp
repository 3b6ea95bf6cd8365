/*
 * Reads the fixed start of a container in one go and refuses it with the message that fits how
 * much of it is there.
 */
#include "container_header.h"

#include "hzl_error.h"

namespace hzl {
namespace {

std::uint32_t GetField(const compress::ContainerHeader& header, std::int32_t offset) {
    const std::uint8_t field[4] = {header[offset], header[offset + 1], header[offset + 2], header[offset + 3]};
    return compress::HeaderFieldValue(field);
}

}  // namespace

std::int32_t ReadContainerHeader(platform::FileHandle file) {
    compress::ContainerHeader header{};
    const std::int32_t count = platform::FileRead(file, header.data(), compress::StreamOffset);
    if (count < 0) throw EHzlError("read error");
    // The count is tested first, so zeros left from the initialisation are never taken for file
    // content. A 6-byte file with the right signature passes here and is refused below as cut
    // short.
    if (count < compress::SignatureSize || GetField(header, compress::SignatureOffset) != compress::LZHSignature)
        throw EHzlError("not a container (no \"!HZL\" signature)");
    if (count < compress::StreamOffset) throw EHzlError("truncated container: the header is cut short");
    return static_cast<std::int32_t>(GetField(header, compress::UnpackedSizeOffset));
}

}  // namespace hzl
