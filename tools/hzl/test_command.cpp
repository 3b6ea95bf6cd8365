// hzl test: decodes each container without writing anything. The decoder's
// strict verdict decides: it raises lzh::ElzhException for a stream that ends
// before the unpacked size is reached or whose last match runs past it.

#include <cstdio>

#include "commands.h"
#include "container_header.h"
#include "file_report.h"
#include "file_source.h"
#include "lzh/unpack_with.h"
#include "open_file.h"
#include "progress.h"

namespace hzl {
namespace {

// The ByteSink that keeps nothing.
void DiscardOutput(const std::uint8_t*, std::uint16_t count, std::uint16_t& accepted) { accepted = count; }

void TestFile(const std::string& containerPath) {
    OpenFile container = OpenFile::ForReading(containerPath);
    const std::int32_t unpackedSize = ReadContainerHeader(container.Handle());

    StartFileSource(container.Handle(), UINT64_MAX);
    StartProgress(containerPath, container.SizeInBytes());
    lzh::LZHUnpackWith<ReadFromFile, DiscardOutput>(unpackedSize);
    EndProgress();
    std::printf("%s: ok\n", containerPath.c_str());
}

}  // namespace

int RunTest(const Options& options) { return ForEachFile(options.files, TestFile); }

}  // namespace hzl
