// hzl test: decodes each container without writing anything. The decoder's
// strict verdict decides: it raises lzh::ElzhException for a stream that ends
// before the unpacked size is reached or whose last match runs past it.
//
// A pre-installer (a file starting with "MZ") is tested row by row: every
// container row of its payload table (the packed rows, and Setup.ex_, which the
// program expands) must decode; each row that does not is reported by its
// resource and file name with the reason.

#include <cstdio>

#include "commands.h"
#include "container_header.h"
#include "file_report.h"
#include "file_source.h"
#include "host_system.h"
#include "hzl_error.h"
#include "lzh/unpack.h"
#include "lzh/unpack_with.h"
#include "open_file.h"
#include "pre_installer.h"
#include "progress.h"
#include "resource_source.h"

namespace hzl {
namespace {

// The ByteSink that keeps nothing.
void DiscardOutput(const std::uint8_t*, std::uint16_t count, std::uint16_t& accepted) { accepted = count; }

void TestContainerFile(const std::string& containerPath) {
    OpenFile container = OpenFile::ForReading(containerPath);
    const std::int32_t unpackedSize = ReadContainerHeader(container.Handle());

    StartFileSource(container.Handle(), UINT64_MAX);
    StartProgress(containerPath, container.SizeInBytes());
    lzh::LZHUnpackWith<ReadFromFile, DiscardOutput>(unpackedSize);
    EndProgress();
    std::printf("%s: ok\n", containerPath.c_str());
}

void TestContainerRow(const pe::PeImage& image, const pe::PayloadEntry& entry) {
    const pe::PeResource& resource = *entry.resource;
    const std::int32_t unpackedSize = ParseContainerHeader(ReadResourceStart(image, resource));
    StartResourceSource(image, resource.fileOffset + compress::StreamOffset, resource.size - compress::StreamOffset);
    lzh::LZHUnpack(unpackedSize, ReadFromResource, DiscardOutput);
}

void TestPreInstaller(const std::string& path) {
    const PreInstaller preInstaller = LoadPreInstaller(path);
    std::size_t tested = 0, failed = 0;
    for (const pe::PayloadEntry& entry : preInstaller.payload) {
        if (!IsContainerRow(entry.row)) continue;
        ++tested;
        try {
            TestContainerRow(preInstaller.image, entry);
        } catch (const rtl::Exception& failure) {
            ++failed;
            ReportFailure(path, "row " + SystemFileName(entry.row.resourceName) + " (" +
                                    SystemFileName(entry.row.fileName) + "): " + failure.Message());
        }
    }
    if (failed > 0)
        throw EHzlError(std::to_string(failed) + " of " + std::to_string(tested) + " containers do not decode");
    std::printf("%s: ok, %zu containers\n", path.c_str(), tested);
}

void TestFile(const std::string& path) {
    if (IsProgramFile(path))
        TestPreInstaller(path);
    else
        TestContainerFile(path);
}

}  // namespace

int RunTest(const Options& options) { return ForEachFile(options.files, TestFile); }

}  // namespace hzl
