// The LZH codec beside zlib and xz on real files of this machine: 32-bit Windows
// DLLs (the kind of payload the pre-installer carries), license texts and
// message catalogues. All figures measured in this run: a table of compressed
// sizes, encode throughput (MB/s of input) and decode throughput (MB/s of
// output), the packing figures per kind of file, a table of decoding alone,
// then corpus totals against the targets.
#include <lzma.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <filesystem>
#include <string>
#include <vector>

#include "lzh/format.h"
#include "lzh/pack.h"
#include "lzh/unpack.h"
#include "lzh/unpack_with.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;

// LzhPack yields a bare stream, so main adds this once per file to the LZH sizes before comparing
// them as containers. Ten files, for example, add 80 bytes.
constexpr std::size_t ContainerHeaderSize = 8;  // signature and unpacked size
constexpr double MinSecondsPerFigure = 0.05;    // small files are coded repeatedly

// One input held in memory. main starts a new subtotal wherever kind differs from that of the file
// before, so files of one kind have to stand next to each other in the corpus.
struct CorpusFile {
    const char* kind;
    std::string path;
    Bytes bytes;
};

Bytes ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The empty braces stand for the end-of-stream iterator. A file that cannot be opened reads as
    // empty instead of raising an error, and AddFiles then passes over it.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

// Up to `count` files: the preferred names that exist in the first folder that
// has any, else the folder's first files by name, within a size range.
void AddFiles(std::vector<CorpusFile>& corpus, const char* kind, const std::vector<std::string>& folders,
              const std::vector<std::string>& preferred, std::size_t count, std::uintmax_t maxSize) {
    for (const std::string& folder : folders) {
        std::error_code error;
        if (!fs::is_directory(folder, error)) continue;
        std::vector<fs::path> picked;
        for (const std::string& name : preferred)
            if (fs::is_regular_file(fs::path(folder) / name, error)) picked.push_back(fs::path(folder) / name);
        // The fallback applies only when none of the preferred names exists here. Its lower limit
        // of 4096 bytes does not bind preferred files, which are merely checked below for being
        // non-empty and within maxSize.
        if (picked.empty()) {
            std::vector<fs::path> all;
            for (const auto& entry : fs::directory_iterator(folder, error))
                if (entry.is_regular_file() && entry.file_size() > 4096 && entry.file_size() <= maxSize)
                    all.push_back(entry.path());
            // Directory iteration has no specified order. Sorting makes the choice depend on the
            // names alone, so repeated runs on an unchanged folder measure the same files.
            std::sort(all.begin(), all.end());
            picked = all;
        }
        for (const fs::path& path : picked) {
            if (count == 0) return;
            Bytes bytes = ReadFile(path);
            // A skipped file does not use up the count, so a later candidate takes its place: of
            // the five PE32 names with a count of 4, the fifth is used if an earlier one is too
            // large.
            if (bytes.empty() || bytes.size() > maxSize) continue;
            corpus.push_back({kind, path.string(), std::move(bytes)});
            --count;
        }
        // The search ends with this folder, so the files of one kind are never mixed from two
        // folders.
        return;
    }
    std::printf("note: no %s files found\n", kind);
}

// Each kind is added by a single call, which keeps its files together as the subtotals in main
// require. The last argument is the size limit in bytes: 3u << 20 is 3,145,728.
std::vector<CorpusFile> FindCorpus() {
    std::vector<CorpusFile> corpus;
    AddFiles(corpus, "PE32",
             {"/usr/lib/i386-linux-gnu/wine/i386-windows", "/usr/lib/wine/i386-windows"},
             {"kernel32.dll", "advapi32.dll", "shlwapi.dll", "winmm.dll", "comctl32.dll"}, 4, 3u << 20);
    AddFiles(corpus, "text", {"/usr/share/common-licenses"},
             {"GPL-3", "Apache-2.0", "LGPL-2.1", "MPL-2.0", "GFDL-1.3", "Artistic"}, 6, 1u << 20);
    AddFiles(corpus, "mo", {"/usr/share/locale/de/LC_MESSAGES", "/usr/share/locale/fr/LC_MESSAGES"},
             {"coreutils.mo", "dpkg.mo", "git.mo", "gnupg2.mo", "tar.mo"}, 4, 2u << 20);
    return corpus;
}

// The codec's callbacks carry no context: one in-memory stream pair at a time.
const std::uint8_t* sourceData;
std::size_t sourceSize;
std::size_t sourcePos;
Bytes sinkBytes;
// Counts the bytes really written. sinkBytes.size() is just the room available, and whatever lies
// beyond sinkSize is left over or zero filled.
std::size_t sinkSize;

// Hands out the next part of the input. Near the end it delivers less than requested, and 0 once
// nothing is left. sourcePos never passes sourceSize, so the subtraction cannot wrap, and n is at
// most requested, so it fits the 16-bit count.
void Source(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    const std::size_t n = std::min<std::size_t>(requested, sourceSize - sourcePos);
    std::memcpy(buffer, sourceData + sourcePos, n);
    sourcePos += n;
    delivered = static_cast<std::uint16_t>(n);
}

void Sink(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted) {
    // Grows to twice what is needed now, so that a long output is moved only a few times. With 100
    // bytes held, 50 arriving and room for 120, the new size is 300.
    if (sinkSize + count > sinkBytes.size()) sinkBytes.resize(2 * (sinkSize + count));
    std::memcpy(sinkBytes.data() + sinkSize, buffer, count);
    sinkSize += count;
    accepted = count;
}

// Must run before each coding call, since it rewinds both streams. It keeps a pointer to the input
// rather than a copy, so the input has to outlive the run and stay unchanged. Shrinking a vector
// does not release its memory, so repeated runs can reuse the sink's storage.
void StartStreams(const Bytes& input, std::size_t outputCapacity) {
    sourceData = input.data();
    sourceSize = input.size();
    sourcePos = 0;
    sinkBytes.resize(outputCapacity);
    sinkSize = 0;
}

Bytes SinkContents() { return Bytes(sinkBytes.begin(), sinkBytes.begin() + static_cast<std::ptrdiff_t>(sinkSize)); }

Bytes LzhPack(int level, const Bytes& input) {
    // Half the input is only a first guess at the packed size. If the stream turns out longer,
    // Sink enlarges the buffer, at the cost of some copying inside the timed run.
    StartStreams(input, input.size() / 2 + 64);
    lzh::LZHPack(level, Source, Sink);
    return SinkContents();
}

// The decoder's source and sink: it asks for and hands over one byte per call,
// so that byte is moved without a copy call, as the transfer adapters do; other
// counts go the general way.
void DecodeSource(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    // The position test sends a request at the end of the input on to Source, which answers it
    // with 0 bytes delivered. Without it the direct path would read past the input.
    if (requested == 1 && sourcePos < sourceSize) {
        buffer[0] = sourceData[sourcePos++];
        delivered = 1;
        return;
    }
    Source(buffer, requested, delivered);
}

void DecodeSink(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted) {
    // Writes directly only while there is room. A full buffer goes to Sink, which enlarges it
    // before storing the byte.
    if (count == 1 && sinkSize < sinkBytes.size()) {
        sinkBytes[sinkSize++] = buffer[0];
        accepted = 1;
        return;
    }
    Sink(buffer, count, accepted);
}

// Through the function-pointer entry point, as any caller of the codec.
Bytes LzhUnpack(const Bytes& stream, std::size_t size) {
    // The final match may run past the stated size, so LookaheadSize bytes of extra room keep
    // those bytes on the direct path of DecodeSink without a regrowth.
    StartStreams(stream, size + lzh::LookaheadSize);
    lzh::LZHUnpack(static_cast<std::int32_t>(size), DecodeSource, DecodeSink);
    return SinkContents();
}

// With the same callbacks built into the decoder, as the container expansion does
// with its adapters.
Bytes LzhUnpackWith(const Bytes& stream, std::size_t size) {
    StartStreams(stream, size + lzh::LookaheadSize);
    // The callbacks are template arguments here, so the compiler can inline them. Stream, buffers
    // and setup are the same as in LzhUnpack, which leaves the way of reaching the callbacks as
    // the difference between the two timings.
    lzh::LZHUnpackWith<DecodeSource, DecodeSink>(static_cast<std::int32_t>(size));
    return SinkContents();
}

// zlib format; windowBits 15 is the 32 KB window of zlib and gzip, 12 the 4 KB
// window of the LZH format.
Bytes ZlibCompress(int level, int windowBits, const Bytes& input) {
    // Zero initialization leaves the allocator fields null, which tells zlib to use its default
    // allocation routines. deflateInit2 reads these fields, so they must be set before the call.
    z_stream z{};
    if (deflateInit2(&z, level, Z_DEFLATED, windowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) std::abort();
    // deflateBound, asked after the initialization, gives room enough for the whole input in one
    // deflate call. That is why a single Z_FINISH below must end in Z_STREAM_END, and any other
    // answer aborts the benchmark.
    Bytes out(deflateBound(&z, input.size()));
    z.next_in = const_cast<Bytef*>(input.data());
    z.avail_in = static_cast<uInt>(input.size());
    z.next_out = out.data();
    z.avail_out = static_cast<uInt>(out.size());
    if (deflate(&z, Z_FINISH) != Z_STREAM_END) std::abort();
    out.resize(z.total_out);
    deflateEnd(&z);
    return out;
}

Bytes ZlibUncompress(const Bytes& stream, std::size_t size) {
    Bytes out(size);
    // Goes in as the room available and comes back as the number of bytes produced. uncompress
    // reports an error if the stream needs more room than this.
    uLongf outSize = size;
    if (uncompress(out.data(), &outSize, stream.data(), stream.size()) != Z_OK) std::abort();
    return out;
}

Bytes XzCompress(const Bytes& input) {
    // The bound covers the worst case for a single-call encoding, including data that does not
    // compress. The vector is cut to the real size afterwards.
    Bytes out(lzma_stream_buffer_bound(input.size()));
    std::size_t size = 0;
    if (lzma_easy_buffer_encode(6, LZMA_CHECK_CRC64, nullptr, input.data(), input.size(), out.data(), &size,
                                out.size()) != LZMA_OK)
        std::abort();
    out.resize(size);
    return out;
}

Bytes XzDecompress(const Bytes& stream, std::size_t size) {
    Bytes out(size);
    // The largest value switches the decoder's memory limit off, so a decoding cannot fail for
    // exceeding it.
    std::uint64_t memoryLimit = UINT64_MAX;
    std::size_t inPos = 0, outPos = 0;
    if (lzma_stream_buffer_decode(&memoryLimit, 0, nullptr, stream.data(), &inPos, stream.size(), out.data(),
                                  &outPos, out.size()) != LZMA_OK)
        std::abort();
    return out;
}

// `gzip -9` itself, which is what the size target names; 0 when it cannot run.
std::size_t GzipSize(const std::string& path) {
    // With -n gzip stores neither name nor time stamp, so the size does not depend on the file's
    // metadata. Its messages are discarded, and a failure shows in the exit status alone.
    const std::string command = "gzip -9 -n -c '" + path + "' 2>/dev/null";
    std::FILE* const pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return 0;
    std::size_t size = 0;
    char block[65536];
    for (std::size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) size += n;
    // A count gathered before gzip failed would be partial, so any status other than 0 turns the
    // result into 0.
    return pclose(pipe) == 0 ? size : 0;
}

// Runs `code` until MinSecondsPerFigure has passed and returns seconds per run;
// keeps the last result in `result`.
template <typename Code>
double Time(Bytes& result, Code code) {
    using Clock = std::chrono::steady_clock;
    const auto start = Clock::now();
    double elapsed = 0;
    int runs = 0;
    // The body runs at least once, so result is always set and the division below never has a zero
    // count. Everything inside code is timed, including stream setup and the copy of the output.
    do {
        result = code();
        ++runs;
        elapsed = std::chrono::duration<double>(Clock::now() - start).count();
    } while (elapsed < MinSecondsPerFigure);
    // The mean over all runs: at 12 ms per run the loop stops after the fifth, at 60 ms, and
    // returns 0.012.
    return elapsed / runs;
}

// Sizes in bytes and times in seconds, one of each per method.
enum Method { Lzh1, LzhDefault, Lzh9, Zlib6, Zlib9, Zlib9Window4K, Xz6, MethodCount };
// The names follow the order of Method, which indexes them. A new method needs its name at the
// same position, and the column headings of the first table come from this array too.
const char* const methodNames[MethodCount] = {"L1", "L6", "L9", "z6", "z9", "z9/4K", "xz6"};

struct Figures {
    std::size_t inputSize = 0;
    std::size_t size[MethodCount] = {};
    double encodeSeconds[MethodCount] = {};
    double lzhDecodeSeconds = 0;      // of the level 9 stream, through LZHUnpack
    double lzhWithDecodeSeconds = 0;  // the same through LZHUnpackWith
    double inflateSeconds = 0;        // of the z6 stream
    double xzDecodeSeconds = 0;
    std::size_t gzipSize = 0;

    // Adds bytes and seconds, never rates, so a total's throughput is all bytes over all time. 10
    // MB in 1 s and 10 MB in 4 s give 20 MB in 5 s, or 4 MB/s, where the mean of the two rates
    // would be 6.25.
    void Add(const Figures& f) {
        inputSize += f.inputSize;
        for (int m = 0; m < MethodCount; ++m) size[m] += f.size[m], encodeSeconds[m] += f.encodeSeconds[m];
        lzhDecodeSeconds += f.lzhDecodeSeconds;
        lzhWithDecodeSeconds += f.lzhWithDecodeSeconds;
        inflateSeconds += f.inflateSeconds;
        xzDecodeSeconds += f.xzDecodeSeconds;
        gzipSize += f.gzipSize;
    }
};

// A megabyte is 1,000,000 bytes here: 3,000,000 bytes in 0.1 s are 30 MB/s. A time of zero gives 0
// instead of a division by zero.
double MBps(std::size_t bytes, double seconds) { return seconds > 0 ? bytes / seconds / 1e6 : 0; }

// Encodes with every method first and keeps the streams, because the decoders are timed on them
// afterwards. A failed LZH round trip ends the whole program with status 1, so no figures are
// printed for that file.
Figures Measure(const CorpusFile& file) {
    const Bytes& input = file.bytes;
    Figures f;
    f.inputSize = input.size();
    Bytes streams[MethodCount];
    // The order has to match Lzh1, LzhDefault, Lzh9, the first three values of Method, since m
    // indexes this array as well as the streams and times.
    const int lzhLevels[] = {lzh::MinPackLevel, lzh::DefaultPackLevel, lzh::MaxPackLevel};
    for (int m = Lzh1; m <= Lzh9; ++m)
        f.encodeSeconds[m] = Time(streams[m], [&] { return LzhPack(lzhLevels[m], input); });
    f.encodeSeconds[Zlib6] = Time(streams[Zlib6], [&] { return ZlibCompress(6, 15, input); });
    f.encodeSeconds[Zlib9] = Time(streams[Zlib9], [&] { return ZlibCompress(9, 15, input); });
    f.encodeSeconds[Zlib9Window4K] = Time(streams[Zlib9Window4K], [&] { return ZlibCompress(9, 12, input); });
    f.encodeSeconds[Xz6] = Time(streams[Xz6], [&] { return XzCompress(input); });
    for (int m = 0; m < MethodCount; ++m) f.size[m] = streams[m].size();

    Bytes decoded;
    f.lzhDecodeSeconds = Time(decoded, [&] { return LzhUnpack(streams[Lzh9], input.size()); });
    // The comparison stands outside Time, so it does not count as decoding time. It sees the
    // output of the last timed run.
    if (decoded != input) {
        std::printf("ROUND TRIP FAILED: %s\n", file.path.c_str());
        std::exit(1);
    }
    f.lzhWithDecodeSeconds = Time(decoded, [&] { return LzhUnpackWith(streams[Lzh9], input.size()); });
    if (decoded != input) {
        std::printf("ROUND TRIP FAILED through LZHUnpackWith: %s\n", file.path.c_str());
        std::exit(1);
    }
    // Level 9 has been checked above, so the loop stops short of it. The lower levels are decoded
    // once each, untimed.
    for (int m = Lzh1; m < Lzh9; ++m)
        if (LzhUnpack(streams[m], input.size()) != input) {
            std::printf("ROUND TRIP FAILED at %s: %s\n", methodNames[m], file.path.c_str());
            std::exit(1);
        }
    f.inflateSeconds = Time(decoded, [&] { return ZlibUncompress(streams[Zlib6], input.size()); });
    f.xzDecodeSeconds = Time(decoded, [&] { return XzDecompress(streams[Xz6], input.size()); });
    f.gzipSize = GzipSize(file.path);
    return f;
}

void PrintHeader() {
    // The column widths repeat those of PrintRow: 9 for a size, 6 for a speed. A change to one
    // function has to be made in the other to keep the table aligned.
    std::printf("%-16s %-4s %9s |", "file", "kind", "bytes");
    for (const char* name : methodNames) std::printf("%9s", name);
    std::printf(" | %6s |", "L9/z9");
    for (const char* name : methodNames) std::printf("%6s", name);
    std::printf(" | %6s%6s%6s %5s\n", "L9", "z6", "xz6", "L/z");
}

void PrintRow(const char* name, const char* kind, const Figures& f) {
    // The precision in %-16.16s cuts a long file name to 16 characters, so it cannot push the
    // columns out of line.
    std::printf("%-16.16s %-4s %9zu |", name, kind, f.inputSize);
    for (int m = 0; m < MethodCount; ++m) std::printf("%9zu", f.size[m]);
    std::printf(" | %6.3f |", static_cast<double>(f.size[Lzh9]) / static_cast<double>(f.size[Zlib9]));
    for (int m = 0; m < MethodCount; ++m) std::printf("%6.1f", MBps(f.inputSize, f.encodeSeconds[m]));
    const double lzhDecode = MBps(f.inputSize, f.lzhDecodeSeconds);
    const double inflate = MBps(f.inputSize, f.inflateSeconds);
    std::printf(" | %6.1f%6.1f%6.1f %5.2f\n", lzhDecode, inflate, MBps(f.inputSize, f.xzDecodeSeconds),
                lzhDecode / inflate);
}

// The decoding table: output MB/s of each decoder and ours against inflate.
void PrintDecodeHeader() {
    std::printf("%-16s %-4s %9s | %9s %9s %9s %9s | %8s %8s\n", "file", "kind", "bytes", "LZHUnpack", "...With",
                "inflate", "xz", "LZH/inf", "With/inf");
}

void PrintDecodeRow(const char* name, const char* kind, const Figures& f) {
    const double lzh = MBps(f.inputSize, f.lzhDecodeSeconds);
    const double with = MBps(f.inputSize, f.lzhWithDecodeSeconds);
    const double inflate = MBps(f.inputSize, f.inflateSeconds);
    std::printf("%-16.16s %-4s %9zu | %9.1f %9.1f %9.1f %9.1f | %8.3f %8.3f\n", name, kind, f.inputSize, lzh, with,
                inflate, MBps(f.inputSize, f.xzDecodeSeconds), lzh / inflate, with / inflate);
}

// Container: the 8-byte header plus the stream, once per file.
double Percent(double ours, double theirs) { return 100.0 * (ours - theirs) / theirs; }

struct KindFigures {
    const char* kind;
    Figures figures;
};

// The packing table: one row per kind of file and the total. Sizes of our three
// levels beside zlib at gzip's settings (level 9, 32 KB window), zlib with the
// LZH window and xz; level 9 against both zlib figures; encode MB/s of input.
void PrintPackingTable(const std::vector<KindFigures>& kinds, const Figures& total) {
    // Fixes the columns for headings, sizes and speeds alike, so the three stay in step. Zlib6 is
    // the one method left out.
    const Method methods[] = {Lzh1, LzhDefault, Lzh9, Zlib9, Zlib9Window4K, Xz6};
    std::printf("\nPacking per kind of file: sizes in bytes, level 9 against zlib, encode MB/s of input.\n");
    std::printf("%-5s %9s |", "kind", "bytes");
    for (const Method m : methods) std::printf("%9s", methodNames[m]);
    std::printf(" | %7s %7s |", "L9/z9", "L9/4K");
    for (const Method m : methods) std::printf("%6s", methodNames[m]);
    std::printf("\n");
    const auto row = [&methods](const char* kind, const Figures& f) {
        std::printf("%-5s %9zu |", kind, f.inputSize);
        for (const Method m : methods) std::printf("%9zu", f.size[m]);
        const double level9 = static_cast<double>(f.size[Lzh9]);
        // The plus flag prints the sign in both directions: a negative figure means the LZH stream
        // is the smaller one.
        std::printf(" | %+6.1f%% %+6.1f%% |", Percent(level9, static_cast<double>(f.size[Zlib9])),
                    Percent(level9, static_cast<double>(f.size[Zlib9Window4K])));
        for (const Method m : methods) std::printf("%6.1f", MBps(f.inputSize, f.encodeSeconds[m]));
        std::printf("\n");
    };
    for (const KindFigures& k : kinds) row(k.kind, k.figures);
    row("all", total);
}

}  // namespace

int main() {
    const std::vector<CorpusFile> corpus = FindCorpus();
    if (corpus.empty()) {
        std::printf("no corpus files found\n");
        return 1;
    }
    std::printf("Sizes in bytes, then encode MB/s of input, then decode MB/s of output, all measured now.\n"
                "L1/L6/L9: LZH levels 1, %d (default) and 9 through in-memory callbacks; z6, z9: zlib levels\n"
                "6 and 9; z9/4K: zlib level 9 with a 4 KB window, the window of the LZH format; xz6: xz\n"
                "preset 6. Decoding: LZHUnpack of the level 9 stream, inflate of z6, xz of xz6 (more in\n"
                "the decoding table below).\n"
                "L9/z9 and L/z: ours against zlib, in size and in decode speed.\n\n",
                lzh::DefaultPackLevel);
    PrintHeader();
    Figures total, pe;
    std::size_t files = 0;
    std::vector<KindFigures> kinds;
    // Holds one entry per corpus file, in the same order, so the decoding table can be printed
    // from these results without measuring again.
    std::vector<Figures> figures;
    for (const CorpusFile& file : corpus) {
        // A change of kind prints the subtotal of the group just finished and opens a new one. The
        // texts are compared, not the pointers.
        if (kinds.empty() || std::strcmp(file.kind, kinds.back().kind) != 0) {
            if (!kinds.empty()) PrintRow("  subtotal", kinds.back().kind, kinds.back().figures);
            kinds.push_back({file.kind, Figures{}});
        }
        const Figures f = Measure(file);
        figures.push_back(f);
        // filename() returns a temporary path. It lives until the end of this statement, so the
        // pointer from c_str() stays valid throughout the call.
        PrintRow(fs::path(file.path).filename().c_str(), file.kind, f);
        kinds.back().figures.Add(f);
        total.Add(f);
        if (std::strcmp(file.kind, "PE32") == 0) pe.Add(f);
        ++files;
    }
    // The last group has no successor to trigger its subtotal in the loop. The corpus is known not
    // to be empty here, so kinds.back() exists.
    PrintRow("  subtotal", kinds.back().kind, kinds.back().figures);
    PrintRow("TOTAL", "all", total);
    PrintPackingTable(kinds, total);

    std::printf("\nDecoding, MB/s of output: LZHUnpack of the level 9 stream through function pointers,\n"
                "LZHUnpackWith with the same in-memory callbacks built in, inflate of z6, xz of xz6.\n\n");
    PrintDecodeHeader();
    Figures kindTotal;
    for (std::size_t i = 0; i < corpus.size(); ++i) {
        if (i > 0 && std::strcmp(corpus[i].kind, corpus[i - 1].kind) != 0) {
            PrintDecodeRow("  subtotal", corpus[i - 1].kind, kindTotal);
            // Starts the next group from zero. Without this its subtotal would include the kinds
            // before it.
            kindTotal = Figures{};
        }
        PrintDecodeRow(fs::path(corpus[i].path).filename().c_str(), corpus[i].kind, figures[i]);
        kindTotal.Add(figures[i]);
    }
    PrintDecodeRow("  subtotal", corpus.back().kind, kindTotal);
    PrintDecodeRow("TOTAL", "all", total);

    // Both sums get the same header bytes, once per file, because each file would be a container
    // of its own.
    const double containers9 = static_cast<double>(total.size[Lzh9] + files * ContainerHeaderSize);
    const double containers1 = static_cast<double>(total.size[Lzh1] + files * ContainerHeaderSize);
    std::printf("\nCorpus totals over %zu files, %zu bytes:\n", files, total.inputSize);
    if (total.gzipSize > 0)
        std::printf("  level 9 containers %.0f bytes vs gzip -9 %zu bytes: %+.1f%% (target: at most +5%%)\n",
                    containers9, total.gzipSize, Percent(containers9, static_cast<double>(total.gzipSize)));
    else
        std::printf("  gzip -9 could not be run: no comparison\n");
    // Percent is negative when level 9 is smaller: 960 bytes against 1000 give -4.0%, which just
    // meets the target.
    std::printf("  level 9 containers vs level 1 containers %.0f bytes: %+.1f%% (target: -4%% or less)\n",
                containers1, Percent(containers9, containers1));
    // Compares bare streams, without the container headers that the two size lines above include.
    std::printf("  level 9 streams vs zlib level 9 with the same 4 KB window: %+.1f%% (target: -1.5%% or less)\n",
                Percent(static_cast<double>(total.size[Lzh9]), static_cast<double>(total.size[Zlib9Window4K])));
    std::printf("  encoding at the default level %d: %.1f MB/s (target: at least 15 MB/s)\n", lzh::DefaultPackLevel,
                MBps(total.inputSize, total.encodeSeconds[LzhDefault]));
    std::printf("  encoding at level 9: %.1f MB/s (target: at least 1 MB/s)\n",
                MBps(total.inputSize, total.encodeSeconds[Lzh9]));
    // Without PE32 files the times in pe are zero, and the ratios below would divide by zero.
    if (pe.inputSize > 0) {
        // Both decoders produce the same bytes, so the ratio of speeds is the inverse ratio of
        // times: inflate at 0.01 s against LZHUnpack at 0.04 s gives 0.250 times.
        std::printf("  decoding PE32 files: %.1f MB/s vs inflate %.1f MB/s: %.3f times (target: at least 0.25)\n",
                    MBps(pe.inputSize, pe.lzhDecodeSeconds), MBps(pe.inputSize, pe.inflateSeconds),
                    pe.inflateSeconds / pe.lzhDecodeSeconds);
        std::printf("  decoding PE32 files with the callbacks built in: %.1f MB/s: %.3f times inflate\n",
                    MBps(pe.inputSize, pe.lzhWithDecodeSeconds), pe.inflateSeconds / pe.lzhWithDecodeSeconds);
    }
    return 0;
}
