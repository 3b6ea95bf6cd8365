// hzl test: decodes each container without writing anything. The decoder's
// strict verdict decides: it raises lzh::ElzhException for a stream that ends
// before the unpacked size is reached or whose last match runs past it.
//
// A pre-installer (a file starting with "MZ") is tested row by row: every
// container row of its payload table (the packed rows, and Setup.ex_, which the
// program expands) must decode; each row that does not is reported by its
// resource and file name with the reason. Each row's stored bytes, and the
// Setup.exe that Setup.ex_ expands to, must match the digests the program's
// table records, as the program itself requires. Its Authenticode signature,
// and that of each program it carries (the plain rows as stored, the containers
// as they expand), must match what it signs.

#include <cstdio>

#include "authenticode/signature_sink.h"
#include "authenticode/signature_stream.h"
#include "commands.h"
#include "file_report.h"
#include "lzh/unpack.h"
#include "lzh/unpack_with.h"
#include "progress.h"
#include "release/container_header.h"
#include "release/pre_installer.h"
#include "release/row_digests.h"
#include "runtime/crc32.h"
#include "signature_report.h"
#include "system/file_source.h"
#include "system/host_system.h"
#include "system/hzl_error.h"
#include "system/open_file.h"
#include "system/resource_source.h"

namespace hzl {
namespace {

// The ByteSink that keeps nothing.
void DiscardOutput(const std::uint8_t*, std::uint16_t count, std::uint16_t& accepted) { accepted = count; }

void TestContainerFile(const std::string& containerPath) {
    OpenFile container = OpenFile::ForReading(containerPath);
    const std::int32_t unpackedSize = ReadContainerHeader(container.Handle());

    StartFileSource(container.Handle(), UINT64_MAX, UpdateProgress);
    StartProgress(containerPath, container.SizeInBytes());
    lzh::LZHUnpackWith<ReadFromFile, DiscardOutput>(unpackedSize);
    EndProgress();
    std::printf("%s: ok\n", containerPath.c_str());
}

// The digest of what the container row being decoded expands to.
std::uint32_t expandedDigest = 0;

// The ByteSink that feeds the signature check and the digest alike.
void WriteToSignatureAndDigest(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted) {
    expandedDigest = rtl::Crc32(buffer, count, expandedDigest);
    WriteToSignature(buffer, count, accepted);
}

// Decodes a container row into `signature`; with `digested`, returns the digest
// of what it expands to (only the setup row's is recorded), else 0.
std::uint32_t TestContainerRow(const pe::PeImage& image, const pe::PayloadEntry& entry, SignatureStream& signature,
                               bool digested) {
    const pe::PeResource& resource = *entry.resource;
    const std::int32_t unpackedSize = ParseContainerHeader(ReadResourceStart(image, resource));
    StartResourceSource(image, resource.fileOffset + compress::StreamOffset, resource.size - compress::StreamOffset);
    StartSignatureSink(signature);
    expandedDigest = 0;
    lzh::LZHUnpack(unpackedSize, ReadFromResource, digested ? WriteToSignatureAndDigest : WriteToSignature);
    return expandedDigest;
}

void TestPreInstaller(const std::string& path) {
    const PreInstaller preInstaller = LoadPreInstaller(path);
    std::size_t tested = 0, failed = 0, damaged = 0, mismatched = 0;
    if (!ReportSignature(path, CheckImageSignature(preInstaller.image))) ++mismatched;
    CheckStoredBytes(preInstaller, path);
    for (const pe::PayloadEntry& entry : preInstaller.payload) {
        const std::string row = RowName(entry.row);
        SignatureStream signature;
        if (!IsContainerRow(entry.row)) {
            FeedImageBytes(signature, preInstaller.image, entry.resource->fileOffset, entry.resource->size);
        } else {
            ++tested;
            try {
                const bool setup = &entry == preInstaller.setup;
                const std::uint32_t expanded = TestContainerRow(preInstaller.image, entry, signature, setup);
                if (const std::string fault = setup ? SetupProgramFault(preInstaller, expanded) : ""; !fault.empty()) {
                    ++damaged;
                    ReportFailure(path, row + ": " + fault);
                    continue;
                }
            } catch (const rtl::Exception& failure) {
                ++failed;
                ReportFailure(path, row + ": " + failure.Message());
                continue;
            }
        }
        if (!ReportSignature(path + ": " + row, signature.Finish())) ++mismatched;
    }
    if (failed > 0)
        throw EHzlError(std::to_string(failed) + " of " + std::to_string(tested) + " containers do not decode");
    if (damaged > 0)
        throw EHzlError(std::string(SetupProgramName) + " is not as it was built: the file is damaged and should be "
                        "downloaded again");
    if (mismatched > 0) throw EHzlError(std::to_string(mismatched) + " signatures do not match what they sign");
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
