// hzl pack: each file becomes a container, the 8-byte header followed by the
// stream of lzh::LZHPack. The unpacked size is taken from the file's size before
// the work and checked against the count the encoder read, so a file that
// changes meanwhile fails instead of yielding a container with a wrong size.

#include "commands.h"
#include "container_header.h"
#include "file_report.h"
#include "file_sink.h"
#include "file_source.h"
#include "hzl_error.h"
#include "lzh/pack.h"
#include "open_file.h"
#include "output_names.h"
#include "progress.h"
#include "staged_output.h"

namespace hzl {
namespace {

// The input's size, once it is known to fit the header's signed 32-bit field.
std::int32_t PackableSize(const OpenFile& input) {
    if (input.SizeInBytes() > MaxUnpackedSize)
        throw EHzlError("too large: " + std::to_string(input.SizeInBytes()) + " bytes; a container holds at most " +
                        std::to_string(MaxUnpackedSize));
    return static_cast<std::int32_t>(input.SizeInBytes());
}

void PackFile(const std::string& inputPath, const Options& options) {
    OpenFile input = OpenFile::ForReading(inputPath);
    const std::int32_t unpackedSize = PackableSize(input);
    const std::string outputPath = options.outputPath.empty() ? PackedName(inputPath) : options.outputPath;
    CheckOutputTarget(inputPath, outputPath, options.overwrite);

    StagedOutput staged(outputPath, options.overwrite);
    StartFileSink(staged.Handle(), outputPath);
    const compress::ContainerHeader header = compress::EncodeContainerHeader(unpackedSize);
    std::uint16_t accepted = 0;
    WriteToFile(header.data(), static_cast<std::uint16_t>(header.size()), accepted);

    StartFileSource(input.Handle(), MaxUnpackedSize);
    StartProgress(inputPath, static_cast<std::uint64_t>(unpackedSize));
    const std::uint64_t packedCount = lzh::LZHPack(options.packLevel, ReadFromFile, WriteToFile);
    EndProgress();
    if (packedCount != static_cast<std::uint64_t>(unpackedSize))
        throw EHzlError("changed while being packed: " + std::to_string(packedCount) + " bytes read, " +
                        std::to_string(unpackedSize) + " expected");
    FlushFileSink();
    input.Close();
    staged.Commit();
}

}  // namespace

int RunPack(const Options& options) {
    return ForEachFile(options.files, [&](const std::string& file) { PackFile(file, options); });
}

}  // namespace hzl
