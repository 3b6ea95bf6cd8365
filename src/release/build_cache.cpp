#include "release/build_cache.h"

#include <algorithm>
#include <map>

#include "authenticode/signature_crypto.h"
#include "release/container_header.h"
#include "release/container_pack.h"
#include "system/build_system.h"
#include "system/hex_text.h"
#include "system/hzl_error.h"
#include "system/host_system.h"
#include "system/report_failure.h"
#include "system/staged_output.h"
#include "system/stop_request.h"

namespace hzl {
namespace {

constexpr std::size_t ReadBlockSize = 1 << 20;
constexpr std::size_t MaxLogShown = 2048;
constexpr std::size_t RecordSize = 65;  // the container's SHA-256 in hex and a line end

// A file as one read saw it: its SHA-256, its size and its first bytes (a
// container's header).
struct FileDigest {
    std::string sha256;
    std::uint64_t size = 0;
    std::vector<std::uint8_t> start;
};

// Read through a handle that is checked to be a plain file.
FileDigest HashFile(const std::string& path) {
    InputFile file = InputFile::Open(path);
    ImageDigest hash(Sha256Oid);
    FileDigest digest;
    std::vector<std::uint8_t> block(ReadBlockSize);
    for (std::size_t count; (count = file.Read(block.data(), block.size())) > 0; digest.size += count) {
        CheckStopRequest("reading " + path);
        hash.Update(block.data(), count);
        if (digest.start.empty()) digest.start.assign(block.begin(), block.begin() + std::min(count, static_cast<std::size_t>(compress::StreamOffset)));
    }
    digest.sha256 = LowerHex(hash.Finish());
    return digest;
}

// What packs: the encoder's sources as the build hashed them.
const std::string EncoderIdentity = HZL_ENCODER_VERSION;

// The name of the container of the source whose bytes hash to `sourceSha256`.
std::string ContainerKey(const std::string& sourceSha256, int level) {
    ImageDigest key(Sha256Oid);
    const std::string keyText =
        "hzl container\n" + EncoderIdentity + "\nlevel " + std::to_string(level) + "\n" + sourceSha256 + "\n";
    key.Update(reinterpret_cast<const std::uint8_t*>(keyText.data()), keyText.size());
    return LowerHex(key.Finish());
}

// Beside each container lies the SHA-256 of its bytes as they were when it was
// made: a container that no longer hashes to it is not handed out.
std::string RecordPath(const std::string& containerPath) { return containerPath + ".sha256"; }

void WriteRecord(const std::string& containerPath, const std::string& sha256) {
    const std::string text = sha256 + "\n";
    StagedOutput record(RecordPath(containerPath), true);
    if (platform::FileWrite(record.Handle(), text.data(), static_cast<std::int32_t>(text.size())) !=
        static_cast<std::int32_t>(text.size()))
        throw EHzlError(RecordPath(containerPath) + ": cannot write: " + LastSystemErrorText());
    record.Commit();
}

std::string ReadRecord(const std::string& containerPath) {
    std::string text(RecordSize + 1, '\0');
    try {
        InputFile file = InputFile::Open(RecordPath(containerPath));
        text.resize(file.Read(text.data(), text.size()));
    } catch (const EHzlError& failure) {
        throw EHzlError("its record " + RecordPath(containerPath) + " cannot be read: " + failure.Message());
    }
    if (text.size() != RecordSize || text.back() != '\n')
        throw EHzlError("its record " + RecordPath(containerPath) + " is no SHA-256 line");
    text.pop_back();
    return text;
}

// Why the container at `path` may not stand for a source of `unpackedSize`
// bytes; empty when it may, and `size` then gets its size.
std::string ContainerFault(const std::string& path, std::uint64_t unpackedSize, std::uint64_t& size) {
    try {
        const std::string recorded = ReadRecord(path);
        const FileDigest container = HashFile(path);
        if (container.sha256 != recorded) return "its bytes differ from the digest recorded when it was made";
        const std::int32_t stated = ParseContainerHeader(container.start);
        if (static_cast<std::uint64_t>(stated) != unpackedSize)
            return "its header states " + std::to_string(stated) + " bytes, the source has " +
                   std::to_string(unpackedSize);
        size = container.size;
        return "";
    } catch (const EHzlError& failure) {
        return failure.Message();
    }
}

std::string LogText(const std::string& path) {
    try {
        InputFile file = InputFile::Open(path);
        std::string text(MaxLogShown, '\0');
        text.resize(file.Read(text.data(), text.size()));
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text.empty() ? "no message" : text;
    } catch (const EHzlError& failure) {
        return "no message (" + failure.Message() + ")";
    }
}

// Packs in this process, one after the other, as "hzl pack" does in a child:
// for a single job, where starting a process would cost more than the packing.
void PackHere(const std::vector<std::size_t>& childRow, const std::vector<SourceFile>& sources,
              const std::vector<std::uint64_t>& sizes, const std::vector<std::string>& sourceSha256,
              const std::vector<PackedContainer>& containers, int level, const PackingProgress& progress,
              std::uint64_t totalBytes) {
    std::uint64_t doneBefore = 0;
    for (const std::size_t i : childRow) {
        ReadProgress onBlockRead;
        if (progress)
            onBlockRead = [&](std::uint64_t read) { progress(sources[i].path, doneBefore + read, totalBytes); };
        try {
            PackContainer(sources[i].path, containers[i].path, level, true, onBlockRead, sourceSha256[i]);
        } catch (const EStopped& stopped) {
            throw EStopped(stopped.Message() + " " + sources[i].path);
        } catch (const rtl::Exception& failure) {
            throw EHzlError(sources[i].path + ": packing failed: " + failure.Message());
        }
        doneBefore += sizes[i];
    }
}

}  // namespace

ContainerStore::ContainerStore(const std::string& cacheDir) : workFolder_(CreatePrivateFolder("", "hzl-build-")) {
    storeFolder_ = workFolder_;
    if (!cacheDir.empty()) {
        storeFolder_ = AbsolutePath(cacheDir);
        UsePrivateFolder(storeFolder_);
    }
}

ContainerStore::~ContainerStore() {
    for (const std::string& file : workFiles_)
        if (!FileIdentity(file).empty() && !RemovePath(file)) ReportFailure(file, "cannot remove this work file");
    if (!RemovePath(workFolder_)) ReportFailure(workFolder_, "cannot remove this work folder");
}

std::string ContainerStore::Keep(const std::string& path) {
    workFiles_.push_back(path);
    return path;
}

std::vector<PackedContainer> ContainerStore::Pack(const std::vector<SourceFile>& sources, int level, unsigned jobs,
                                                  const PackingProgress& progress) {
    std::vector<PackedContainer> containers(sources.size());
    std::vector<std::uint64_t> sizes(sources.size());
    std::vector<std::string> sourceSha256(sources.size());
    std::vector<std::size_t> firstOfRow(sources.size());
    std::map<std::string, std::size_t> firstOfKey;  // rows with the same bytes share one container
    std::vector<ChildProcess> children;
    std::vector<std::size_t> childRow;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        try {
            const FileDigest source = HashFile(sources[i].path);
            sourceSha256[i] = source.sha256;
            sizes[i] = source.size;
        } catch (const EHzlError& failure) {
            throw EHzlError(sources[i].path + ": " + failure.Message());
        }
        if (sizes[i] > MaxUnpackedSize)
            throw EHzlError(sources[i].path + ": too large: " + std::to_string(sizes[i]) +
                            " bytes; a container holds at most " + std::to_string(MaxUnpackedSize));
        const std::string name = ContainerKey(sourceSha256[i], level);
        containers[i].path = PathInFolder(storeFolder_, name + ".hz_");
        if (storeFolder_ == workFolder_) {
            Keep(containers[i].path);
            Keep(RecordPath(containers[i].path));
        }
        const auto [first, isFirst] = firstOfKey.emplace(name, i);
        firstOfRow[i] = first->second;
        if (!isFirst) continue;
        if (QueryFile(containers[i].path).exists) {
            const std::string fault = ContainerFault(containers[i].path, sizes[i], containers[i].size);
            if (fault.empty()) {
                containers[i].reused = true;
                continue;
            }
            ReportFailure(containers[i].path, "not taken from the cache, " + fault + "; packing " + sources[i].path +
                                                  " again");
        }
        const std::string log = Keep(PathInFolder(workFolder_, "pack-" + std::to_string(i) + ".log"));
        children.push_back({{OwnExecutablePath(), "pack", "-f", "-l", std::to_string(level), "--expect-sha256",
                             sourceSha256[i], "-o", containers[i].path, "--", sources[i].path},
                            log, "hzl pack of " + sources[i].path});
        childRow.push_back(i);
    }

    std::uint64_t totalBytes = 0;
    for (const std::size_t i : childRow) totalBytes += sizes[i];
    if (children.size() <= 1 || jobs == 1) {
        PackHere(childRow, sources, sizes, sourceSha256, containers, level, progress, totalBytes);
    } else {
        // The largest first, so that the last one to end is a small one; the
        // largest of all is packed here beside the children, so that the
        // progress follows the longest work byte by byte. The children tell
        // nothing until they end.
        std::vector<std::size_t> order(children.size());
        for (std::size_t k = 0; k < order.size(); ++k) order[k] = k;
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return sizes[childRow[a]] > sizes[childRow[b]]; });
        const std::size_t here = childRow[order[0]];
        std::vector<ChildProcess> ordered;
        for (std::size_t k = 1; k < order.size(); ++k) ordered.push_back(children[order[k]]);
        std::vector<bool> ended(ordered.size(), false);
        std::uint64_t hereBytes = 0, childBytes = 0;
        std::string packing = sources[here].path;
        const auto report = [&] {
            if (progress) progress(packing, hereBytes + childBytes, totalBytes);
        };
        const PackingProgress packedHere = [&](const std::string&, std::uint64_t doneBytes, std::uint64_t) {
            hereBytes = doneBytes;
            report();
        };
        const auto childUnderWay = [&] {  // the largest child still packing, else the last
            std::size_t k = 0;
            while (k + 1 < ended.size() && ended[k]) ++k;
            return sources[childRow[order[k + 1]]].path;
        };
        const std::vector<int> orderedCodes = RunChildProcesses(
            ordered, jobs - 1,
            [&](std::size_t k) {
                ended[k] = true;
                childBytes += sizes[childRow[order[k + 1]]];
                packing = childUnderWay();
                report();
            },
            [&] {
                PackHere({here}, sources, sizes, sourceSha256, containers, level, packedHere, sizes[here]);
                packing = childUnderWay();
                report();
            });
        for (std::size_t k = 0; k < ordered.size(); ++k) {
            const std::size_t i = childRow[order[k + 1]];
            if (orderedCodes[k] != 0)
                throw EHzlError(sources[i].path + ": packing failed: " + LogText(ordered[k].errorLog));
        }
    }
    // What was packed now is recorded as it is; a container whose header does
    // not state the source's size is no container of it.
    for (const std::size_t i : childRow) {
        FileDigest container;
        try {
            container = HashFile(containers[i].path);
            if (static_cast<std::uint64_t>(ParseContainerHeader(container.start)) != sizes[i])
                throw EHzlError("its header states another size");
        } catch (const EHzlError& failure) {
            throw EHzlError(sources[i].path + ": packing left no container of " + std::to_string(sizes[i]) +
                            " bytes: " + failure.Message());
        }
        containers[i].size = container.size;
        WriteRecord(containers[i].path, container.sha256);
    }
    for (std::size_t i = 0; i < sources.size(); ++i) containers[i].size = containers[firstOfRow[i]].size;
    return containers;
}

}  // namespace hzl
