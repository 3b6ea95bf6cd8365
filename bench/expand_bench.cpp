// File-to-file expansion through the transfer adapters beside the in-memory
// decoding of the same container, on a few MB of real files of this machine
// (32-bit Windows DLLs, else programs). Prints MB/s of output for both and the
// adapters' overhead in processor time; the expansion is timed once with its
// flushes to disk and once with them left out, since a sync measures the disk,
// not the adapters.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <time.h>
#include <unistd.h>

#include "compress/container_format.h"
#include "compress/expand.h"
#include "lzh/format.h"
#include "lzh/pack.h"
#include "lzh/unpack.h"
#include "platform/file_io.h"
#include "support/memory_stream.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

constexpr std::size_t CorpusSize = 6u << 20;
constexpr int Rounds = 11;  // the best round of each kind counts

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Files of the first folder that exists, by name, concatenated up to CorpusSize.
Bytes Corpus() {
    for (const char* folder : {"/usr/lib/i386-linux-gnu/wine/i386-windows", "/usr/lib/wine/i386-windows", "/usr/bin"}) {
        std::error_code error;
        if (!fs::is_directory(folder, error)) continue;
        std::vector<fs::path> files;
        for (const auto& entry : fs::directory_iterator(folder, error))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        Bytes corpus;
        for (const fs::path& file : files) {
            const Bytes bytes = ReadFile(file);
            corpus.insert(corpus.end(), bytes.begin(), bytes.end());
            if (corpus.size() >= CorpusSize) break;
        }
        corpus.resize(std::min(corpus.size(), CorpusSize));
        std::printf("corpus: %zu bytes from %s\n", corpus.size(), folder);
        return corpus;
    }
    std::printf("no corpus folder found\n");
    std::exit(1);
}

Bytes Pack(const Bytes& content) {
    memory_stream::SetInput(content);
    lzh::LZHPack(lzh::DefaultPackLevel, memory_stream::Source, memory_stream::Sink);
    const compress::ContainerHeader header = compress::EncodeContainerHeader(static_cast<std::int32_t>(content.size()));
    Bytes container(header.begin(), header.end());
    container.insert(container.end(), memory_stream::Output().begin(), memory_stream::Output().end());
    return container;
}

// The reference: the decoder's one-byte calls served straight from the stream in
// memory and into an output array of sufficient size.
const std::uint8_t* streamNext;
const std::uint8_t* streamEnd;
std::uint8_t* outputNext;

void StreamSource(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    delivered = static_cast<std::uint16_t>(std::min<std::ptrdiff_t>(requested, streamEnd - streamNext));
    std::copy_n(streamNext, delivered, buffer);
    streamNext += delivered;
}

void OutputSink(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted) {
    outputNext = std::copy_n(buffer, count, outputNext);
    accepted = count;
}

// Processor time of this process (user and system), which other work on a busy
// machine disturbs far less than the wall clock; waiting for the disk is not in it.
double CpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

struct Timing {
    double best = 1e30;
    void Add(double start) { best = std::min(best, CpuSeconds() - start); }
};

void Check(bool condition, const char* what) {
    if (condition) return;
    std::printf("FAILED: %s\n", what);
    std::exit(1);
}

double MBps(std::size_t bytes, double seconds) { return static_cast<double>(bytes) / seconds / 1e6; }

void DecodeInMemory(const Bytes& container, std::size_t unpackedSize, Bytes& decoded) {
    decoded.resize(unpackedSize + lzh::LookaheadSize);  // a last match may pass the size
    streamNext = container.data() + compress::StreamOffset;
    streamEnd = container.data() + container.size();
    outputNext = decoded.data();
    lzh::LZHUnpack(static_cast<std::int32_t>(unpackedSize), StreamSource, OutputSink);
    decoded.resize(static_cast<std::size_t>(outputNext - decoded.data()));
}

// The expansion from file to file with the flush routine given.
void ExpandFile(void (*flush)(platform::FileHandle)) {
    platform::fileRoutines.flush = flush;
    Check(compress::ExpandCompressedFile() == 1, "expansion failed");
}

}  // namespace

int main() {
    const Bytes corpus = Corpus();
    const Bytes container = Pack(corpus);
    std::printf("container: %zu bytes (%.1f%% of the input)\n", container.size(),
                100.0 * static_cast<double>(container.size()) / static_cast<double>(corpus.size()));

    std::string pattern = (fs::temp_directory_path() / "expand-bench-XXXXXX").string();
    Check(::mkdtemp(pattern.data()) != nullptr, "cannot create a temporary folder");
    const fs::path folder = pattern;
    compress::InFileName = (folder / "Setup.ex_").string();
    compress::OutFileName = (folder / "Setup.exe").string();
    std::FILE* const file = std::fopen(compress::InFileName.c_str(), "wb");
    Check(file != nullptr && std::fwrite(container.data(), 1, container.size(), file) == container.size() &&
              std::fclose(file) == 0,
          "cannot write the container");

    // The rounds alternate, so that a busy machine slows all three alike.
    const auto flushToDisk = platform::DefaultFileRoutines().flush;
    const auto noFlush = [](platform::FileHandle) {};
    Bytes decoded;
    Timing memory, flushed, unflushed;
    for (int round = 0; round < Rounds; ++round) {
        double start = CpuSeconds();
        DecodeInMemory(container, corpus.size(), decoded);
        memory.Add(start);
        start = CpuSeconds();
        ExpandFile(flushToDisk);
        flushed.Add(start);
        start = CpuSeconds();
        ExpandFile(noFlush);
        unflushed.Add(start);
    }
    Check(decoded == corpus, "in-memory decoding differs from the input");
    Check(ReadFile(compress::OutFileName) == corpus, "expanded file differs from the input");
    platform::fileRoutines = platform::DefaultFileRoutines();
    std::error_code ignored;
    fs::remove_all(folder, ignored);

    std::printf("%-40s %8.1f MB/s\n", "in-memory decoding", MBps(corpus.size(), memory.best));
    for (const auto& [label, timing] : {std::pair{"file expansion, flushed to disk", flushed},
                                        std::pair{"file expansion, flushes left out", unflushed}}) {
        std::printf("%-40s %8.1f MB/s   overhead %+5.1f%%\n", label, MBps(corpus.size(), timing.best),
                    100.0 * (timing.best - memory.best) / memory.best);
    }
    std::printf("target: adapters' overhead (flushes left out) within 15%%\n");
    return 0;
}
