#include "release/build_cache.h"

#include <algorithm>
#include <map>

#include "authenticode/signature_crypto.h"
#include "release/container_header.h"
#include "release/container_pack.h"
#include "system/build_system.h"
#include "system/hex_text.h"
#include "system/hzl_error.h"
#include "system/report_failure.h"

namespace hzl {
namespace {

constexpr std::size_t ReadBlockSize = 1 << 20;
constexpr std::size_t MaxLogShown = 2048;

// The SHA-256 of a file's bytes, read through a handle that is checked to be a
// plain file; `size` gets the count read.
std::string FileHash(const std::string& path, std::uint64_t& size) {
    InputFile file = InputFile::Open(path);
    ImageDigest hash(Sha256Oid);
    std::vector<std::uint8_t> block(ReadBlockSize);
    size = 0;
    for (std::size_t count; (count = file.Read(block.data(), block.size())) > 0; size += count)
        hash.Update(block.data(), count);
    return LowerHex(hash.Finish());
}

// What packs: the encoder's sources as the build hashed them.
const std::string EncoderIdentity = HZL_ENCODER_VERSION;

// True when `path` is a container of `unpackedSize` bytes.
bool IsUsableContainer(const std::string& path, std::uint64_t unpackedSize, std::uint64_t& size) {
    try {
        InputFile file = InputFile::Open(path);
        std::uint8_t header[8] = {};
        if (file.Read(header, sizeof header) != sizeof header) return false;
        size = file.Size();
        return static_cast<std::uint64_t>(ParseContainerHeader(header)) == unpackedSize;
    } catch (const EHzlError&) {
        return false;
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
              const std::vector<std::uint64_t>& sizes, const std::vector<PackedContainer>& containers, int level,
              const PackingProgress& progress, std::uint64_t totalBytes) {
    std::uint64_t doneBefore = 0;
    for (const std::size_t i : childRow) {
        ReadProgress onBlockRead;
        if (progress)
            onBlockRead = [&](std::uint64_t read) { progress(sources[i].path, doneBefore + read, totalBytes); };
        try {
            PackContainer(sources[i].path, containers[i].path, level, true, onBlockRead);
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
    std::map<std::string, std::size_t> firstOfKey;  // rows with the same bytes share one container
    std::vector<ChildProcess> children;
    std::vector<std::size_t> childRow;
    for (std::size_t i = 0; i < sources.size(); ++i) {
        std::string contentHash;
        try {
            contentHash = FileHash(sources[i].path, sizes[i]);
        } catch (const EHzlError& failure) {
            throw EHzlError(sources[i].path + ": " + failure.Message());
        }
        if (sizes[i] > MaxUnpackedSize)
            throw EHzlError(sources[i].path + ": too large: " + std::to_string(sizes[i]) +
                            " bytes; a container holds at most " + std::to_string(MaxUnpackedSize));
        ImageDigest key(Sha256Oid);
        const std::string keyText =
            "hzl container\n" + EncoderIdentity + "\nlevel " + std::to_string(level) + "\n" + contentHash + "\n";
        key.Update(reinterpret_cast<const std::uint8_t*>(keyText.data()), keyText.size());
        const std::string name = LowerHex(key.Finish());
        containers[i].path = storeFolder_ + "/" + name + ".hz_";
        if (storeFolder_ == workFolder_) Keep(containers[i].path);
        if (!firstOfKey.emplace(name, i).second) continue;
        if (IsUsableContainer(containers[i].path, sizes[i], containers[i].size)) {
            containers[i].reused = true;
            continue;
        }
        const std::string log = Keep(workFolder_ + "/pack-" + std::to_string(i) + ".log");
        children.push_back({{OwnExecutablePath(), "pack", "-f", "-l", std::to_string(level), "-o", containers[i].path,
                             "--", sources[i].path},
                            log});
        childRow.push_back(i);
    }

    std::uint64_t totalBytes = 0;
    for (const std::size_t i : childRow) totalBytes += sizes[i];
    if (children.size() <= 1 || jobs == 1) {
        PackHere(childRow, sources, sizes, containers, level, progress, totalBytes);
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
                PackHere({here}, sources, sizes, containers, level, packedHere, sizes[here]);
                packing = childUnderWay();
                report();
            });
        for (std::size_t k = 0; k < ordered.size(); ++k) {
            const std::size_t i = childRow[order[k + 1]];
            if (orderedCodes[k] != 0)
                throw EHzlError(sources[i].path + ": packing failed: " + LogText(ordered[k].errorLog));
        }
    }
    for (const std::size_t i : childRow)
        if (!IsUsableContainer(containers[i].path, sizes[i], containers[i].size))
            throw EHzlError(sources[i].path + ": packing left no container of " + std::to_string(sizes[i]) + " bytes");
    for (std::size_t i = 0; i < sources.size(); ++i) {
        const std::size_t first = firstOfKey[containers[i].path.substr(storeFolder_.size() + 1, 64)];
        if (first != i) containers[i].size = containers[first].size;
    }
    return containers;
}

}  // namespace hzl
