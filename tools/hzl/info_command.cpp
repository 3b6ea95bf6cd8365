// hzl info: one line per container with its signature, unpacked size, stream
// size and the ratio of stream to unpacked size. Only the header is read. Of a
// stub it says that it is one, and which payload table it carries.

#include <cinttypes>
#include <cstdio>

#include "commands.h"
#include "file_report.h"
#include "release/container_header.h"
#include "stub_report.h"
#include "system/open_file.h"

namespace hzl {
namespace {

void ShowInfo(const std::string& containerPath) {
    if (ReportStub(containerPath)) return;
    OpenFile container = OpenFile::ForReading(containerPath);
    const std::int32_t unpackedSize = ReadContainerHeader(container.Handle());
    const std::uint64_t streamSize = container.SizeInBytes() - compress::StreamOffset;

    std::printf("%s: signature \"!HZL\", unpacked %" PRId32 " bytes, stream %" PRIu64 " bytes, ", containerPath.c_str(),
                unpackedSize, streamSize);
    if (unpackedSize > 0)
        std::printf("ratio %.1f%%\n", 100.0 * static_cast<double>(streamSize) / unpackedSize);
    else
        std::printf("ratio -\n");
}

}  // namespace

int RunInfo(const Options& options) { return ForEachFile(options.files, ShowInfo); }

}  // namespace hzl
