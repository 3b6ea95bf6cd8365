// Arbitrary container files through hzl_expand_file, the C interface a setup
// calls over the same expansion, over real files in a scratch folder of the
// process's own. The answer must be HZL_EXPAND_OK exactly when an independent
// in-memory decoding of the same bytes succeeds, and then the output must be
// that decoding, byte for byte; otherwise HZL_EXPAND_FAILED with no output left
// behind and the expansion's message, cut to a buffer whose size changes from
// run to run and always terminated within it. Every file opened must be closed
// again and both transfer buffers given back. The decoder fails as soon as its
// input runs out, so a claimed size far beyond the file costs no more than the
// file itself and is taken as it is.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <cstring>
#include <string>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

#include "compress/container_format.h"
#include "compress/module_state.h"
#include "hzl_expand.h"
#include "lzh/format.h"
#include "lzh/unpack.h"
#include "platform/file_io.h"
#include "support/memory_stream.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

// The message buffer's size runs from 1 to this, so that cutting is exercised.
constexpr std::size_t MaxMessageBytes = 160;

// Under TMPDIR when it is set (the fuzz scripts point it at a folder they remove),
// else on the memory-backed /dev/shm where there is one.
std::filesystem::path ScratchBase() {
    if (const char* tmpdir = std::getenv("TMPDIR"); tmpdir != nullptr && *tmpdir != '\0') return tmpdir;
    if (std::filesystem::is_directory("/dev/shm")) return "/dev/shm";
    return std::filesystem::temp_directory_path();
}

// One folder for all runs of the process, so that a run costs no folder of its
// own. It is removed at exit; a failed check leaves it behind beside the crash
// report.
class ScratchFolder {
public:
    ScratchFolder() {
        std::string pattern = (ScratchBase() / "fuzz-expand-XXXXXX").string();
        Require(::mkdtemp(pattern.data()) != nullptr);
        path_ = pattern;
        input = (path_ / "Setup.ex_").string();
        output = (path_ / "Setup.exe").string();
    }
    ~ScratchFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string input;   // the container of the current run
    std::string output;  // what the expansion makes of it; removed after each run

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
bool DecodesInMemory(const std::uint8_t* container, std::size_t size) {
    if (size < static_cast<std::size_t>(compress::StreamOffset)) return false;
    const std::uint8_t signature[4] = {container[0], container[1], container[2], container[3]};
    if (compress::HeaderFieldValue(signature) != compress::LZHSignature) return false;
    const std::uint8_t unpackedSize[4] = {container[4], container[5], container[6], container[7]};
    memory_stream::SetInput(container + compress::StreamOffset, size - compress::StreamOffset);
    try {
        lzh::LZHUnpack(static_cast<std::int32_t>(compress::HeaderFieldValue(unpackedSize)), memory_stream::Source,
                       memory_stream::Sink);
        return true;
    } catch (const lzh::ElzhException&) {
        return false;
    }
}

void WriteFile(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int file = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    Require(file >= 0);
    Require(::write(file, data, size) == static_cast<ssize_t>(size));
    Require(::close(file) == 0);
}

// Whether the file holds exactly `expected`.
bool FileHolds(const std::string& path, const memory_stream::Bytes& expected) {
    static memory_stream::Bytes content;  // kept between runs: no allocation once it is large enough
    content.resize(expected.size() + 1);  // one byte more, to see a longer file
    const int file = ::open(path.c_str(), O_RDONLY);
    Require(file >= 0);
    std::size_t held = 0;
    for (ssize_t n; (n = ::read(file, content.data() + held, content.size() - held)) > 0;)
        held += static_cast<std::size_t>(n);
    Require(::close(file) == 0);
    return held == expected.size() && std::equal(expected.begin(), expected.end(), content.begin());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const ScratchFolder folder;
    InstallCountingFileRoutines();
    WriteFile(folder.input, data, size);
    // One more byte than the interface is told of, which must stay as it is.
    char message[MaxMessageBytes + 1];
    const std::size_t messageSize = 1 + size % MaxMessageBytes;
    message[messageSize] = '#';

    const int answer = hzl_expand_file(folder.input.c_str(), folder.output.c_str(), message, messageSize);

    Require(filesOpen == 0);
    Require(compress::InBuffer == nullptr && compress::OutBuffer == nullptr);
    Require(message[messageSize] == '#');
    const std::size_t messageLength = ::strnlen(message, messageSize);
    Require(messageLength < messageSize);
    if (DecodesInMemory(data, size)) {
        Require(answer == HZL_EXPAND_OK);
        Require(messageLength == 0);
        Require(FileHolds(folder.output, memory_stream::Output()));
        Require(::unlink(folder.output.c_str()) == 0);
    } else {
        Require(answer == HZL_EXPAND_FAILED);
        Require(compress::LastFailureMessage.compare(0, messageLength, message) == 0);
        Require(messageLength == std::min(compress::LastFailureMessage.size(), messageSize - 1));
        Require(!std::filesystem::exists(folder.output));
    }
    return 0;
}
