// Arbitrary container files through ExpandCompressedFile, over real files in a
// temporary folder of the run's own. The answer must be 1 exactly when an
// independent in-memory decoding of the same bytes succeeds, and then the output
// must be that decoding, byte for byte; otherwise it must be -1 with no output
// left behind. Every file opened must be closed again and both transfer buffers
// given back. Unpacked sizes above 64 KiB (two output blocks) are folded below it
// before the file is written, so that no input makes a run slow.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

#include <unistd.h>

#include "compress/container_format.h"
#include "compress/expand.h"
#include "lzh/format.h"
#include "lzh/unpack.h"
#include "platform/file_io.h"
#include "support/memory_stream.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

constexpr std::int32_t SizeFold = 1 << 16;

void Require(bool condition) {
    if (!condition) std::abort();
}

// A folder of the run's own, removed with its files when the run ends (a failed
// check leaves it behind beside the crash report).
class RunFolder {
public:
    RunFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-expand-XXXXXX").string();
        Require(::mkdtemp(pattern.data()) != nullptr);
        path_ = pattern;
    }
    ~RunFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    RunFolder(const RunFolder&) = delete;
    RunFolder& operator=(const RunFolder&) = delete;
    std::filesystem::path operator/(const char* name) const { return path_ / name; }

private:
    std::filesystem::path path_;
};

// Opens and closes are counted through the file seam; the flush to disk is left
// out, since the files are thrown away and a sync per run would dominate.
int filesOpen = 0;

void InstallCountingFileRoutines() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    platform::fileRoutines.openRead = [](const char* path) {
        const platform::FileHandle file = platform::DefaultFileRoutines().openRead(path);
        if (file > 0) ++filesOpen;
        return file;
    };
    platform::fileRoutines.create = [](const char* path) {
        const platform::FileHandle file = platform::DefaultFileRoutines().create(path);
        if (file > 0) ++filesOpen;
        return file;
    };
    platform::fileRoutines.close = [](platform::FileHandle file) {
        --filesOpen;
        platform::DefaultFileRoutines().close(file);
    };
    platform::fileRoutines.flush = [](platform::FileHandle) {};
}

// Whether the container decodes under the strict verdict, decoded from memory
// without the adapters; the bytes in memory_stream::Output().
bool DecodesInMemory(const Bytes& container) {
    if (container.size() < static_cast<std::size_t>(compress::StreamOffset)) return false;
    const std::uint8_t signature[4] = {container[0], container[1], container[2], container[3]};
    if (compress::HeaderFieldValue(signature) != compress::LZHSignature) return false;
    const std::uint8_t size[4] = {container[4], container[5], container[6], container[7]};
    memory_stream::SetInput(container.data() + compress::StreamOffset, container.size() - compress::StreamOffset);
    try {
        lzh::LZHUnpack(static_cast<std::int32_t>(compress::HeaderFieldValue(size)), memory_stream::Source,
                       memory_stream::Sink);
        return true;
    } catch (const lzh::ElzhException&) {
        return false;
    }
}

void WriteFile(const std::filesystem::path& path, const Bytes& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    Require(static_cast<bool>(out));
}

Bytes ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    Require(static_cast<bool>(in));
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    InstallCountingFileRoutines();
    Bytes container(data, data + size);
    if (container.size() >= static_cast<std::size_t>(compress::StreamOffset)) {
        const std::uint8_t field[4] = {container[4], container[5], container[6], container[7]};
        auto unpackedSize = static_cast<std::int32_t>(compress::HeaderFieldValue(field));
        if (unpackedSize > SizeFold) unpackedSize %= SizeFold;
        for (int k = 0; k < 4; ++k) container[4 + k] = static_cast<std::uint8_t>(unpackedSize >> (8 * k));
    }
    const RunFolder folder;
    const std::filesystem::path input = folder / "Setup.ex_";
    const std::filesystem::path output = folder / "Setup.exe";
    WriteFile(input, container);
    compress::InFileName = input.string();
    compress::OutFileName = output.string();

    const std::int32_t answer = compress::ExpandCompressedFile();

    Require(filesOpen == 0);
    Require(compress::InBuffer == nullptr && compress::OutBuffer == nullptr);
    if (DecodesInMemory(container)) {
        Require(answer == 1);
        Require(ReadFile(output) == memory_stream::Output());
    } else {
        Require(answer == -1);
        Require(!std::filesystem::exists(output));
    }
    return 0;
}
