#include "release/container_pack.h"

#include "authenticode/signature_crypto.h"
#include "lzh/pack.h"
#include "release/container_header.h"
#include "release/output_names.h"
#include "system/file_sink.h"
#include "system/hex_text.h"
#include "system/hzl_error.h"
#include "system/open_file.h"
#include "system/staged_output.h"
#include "system/stop_request.h"

namespace hzl {
namespace {

// The input's size, once it is known to fit the header's signed 32-bit field.
std::int32_t PackableSize(const OpenFile& input) {
    if (input.SizeInBytes() > MaxUnpackedSize)
        throw EHzlError("too large: " + std::to_string(input.SizeInBytes()) + " bytes; a container holds at most " +
                        std::to_string(MaxUnpackedSize));
    return static_cast<std::int32_t>(input.SizeInBytes());
}

ImageDigest* packedBytesHash = nullptr;  // what the encoder has read, during one PackContainer

// ReadFromFile, hashing what it delivers; where a stop request ends the packing.
void ReadAndHash(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    CheckStopRequest("packing");
    ReadFromFile(buffer, requested, delivered);
    packedBytesHash->Update(buffer, delivered);
}

}  // namespace

void PackContainer(const std::string& inputPath, const std::string& outputPath, int level, bool overwrite,
                   ReadProgress onBlockRead, const std::string& expectedSha256) {
    OpenFile input = OpenFile::ForReading(inputPath);
    const std::int32_t unpackedSize = PackableSize(input);
    const std::string targetPath = outputPath.empty() ? PackedName(inputPath) : outputPath;
    CheckOutputTarget(inputPath, targetPath, overwrite);

    StagedOutput staged(targetPath, overwrite);
    StartFileSink(staged.Handle(), targetPath);
    const compress::ContainerHeader header = compress::EncodeContainerHeader(unpackedSize);
    std::uint16_t accepted = 0;
    WriteToFile(header.data(), static_cast<std::uint16_t>(header.size()), accepted);

    StartFileSource(input.Handle(), MaxUnpackedSize, onBlockRead);
    ImageDigest hash(Sha256Oid);
    packedBytesHash = &hash;
    const std::uint64_t packedCount = lzh::LZHPack(level, ReadAndHash, WriteToFile);
    packedBytesHash = nullptr;
    if (packedCount != static_cast<std::uint64_t>(unpackedSize))
        throw EHzlError("changed while being packed: " + std::to_string(packedCount) + " bytes read, " +
                        std::to_string(unpackedSize) + " expected");
    if (!expectedSha256.empty() && LowerHex(hash.Finish()) != expectedSha256)
        throw EHzlError("changed while being packed: the bytes read differ from those read before (SHA-256 " +
                        expectedSha256 + ")");
    FlushFileSink();
    input.Close();
    staged.Commit();
}

}  // namespace hzl
