/*
 * Wraps the platform file routines in an owning handle and builds reading, measuring and copying
 * on it. A handle above 0 is open, and 0 means closed or moved away, which the destructor relies
 * on. ReadThrough is the loop shared by ReadWholeFile, FileSizeOf and CopyWholeFile, which differ
 * in what they do with a block.
 */
#include "setup_files.h"

#include <utility>
#include <vector>

#include "platform/file_io.h"
#include "setup_error.h"

namespace setup {
namespace {

constexpr std::int32_t kTransferBytes = 0x8000;

// Hands `take` every block of the file, from its current position to its end;
// returns the number of bytes.
template <typename Take>
std::int64_t ReadThrough(OpenFile& file, Take take) {
    std::vector<char> block(kTransferBytes);
    std::int64_t total = 0;
    // Read throws on a negative result, so the condition sees either a positive count or the 0
    // that ends the loop. A file of 40000 bytes arrives as 32768 and then 7232.
    while (const std::int32_t read = file.Read(block.data(), kTransferBytes)) {
        take(block.data(), read);
        total += read;
    }
    return total;
}

}  // namespace

OpenFile OpenFile::ForReading(const std::string& path) {
    const platform::FileHandle handle = platform::FileOpenRead(path);
    if (handle <= 0) throw ESetupError("Cannot open " + path + ".");
    return OpenFile(handle, path);
}

OpenFile OpenFile::Created(const std::string& path) {
    const platform::FileHandle handle = platform::FileCreate(path);
    if (handle <= 0) throw ESetupError("Cannot create " + path + ".");
    return OpenFile(handle, path);
}

// The moved-from object is left with handle 0, so its destructor does not close the file that now
// belongs to this one.
OpenFile::OpenFile(OpenFile&& other) noexcept
    : handle_(std::exchange(other.handle_, 0)), path_(std::move(other.path_)) {}

OpenFile::~OpenFile() {
    if (handle_ > 0) platform::FileClose(handle_);
}

std::int32_t OpenFile::Read(void* buffer, std::int32_t count) {
    const std::int32_t read = platform::FileRead(handle_, buffer, count);
    if (read < 0) throw ESetupError("Cannot read " + path_ + ".");
    return read;
}

void OpenFile::Write(const void* buffer, std::int32_t count) {
    // A short write counts as a failure too, not just an error result.
    if (platform::FileWrite(handle_, buffer, count) != count) throw ESetupError("Cannot write " + path_ + ".");
}

void OpenFile::Close() {
    platform::FileFlush(handle_);
    // Setting handle_ to 0 keeps the destructor from closing the same handle again.
    platform::FileClose(std::exchange(handle_, 0));
}

void OpenFile::CloseAndDelete() {
    if (handle_ > 0) platform::FileClose(std::exchange(handle_, 0));
    platform::FileDelete(path_);
}

std::string ReadWholeFile(const std::string& path) {
    OpenFile file = OpenFile::ForReading(path);
    std::string content;
    ReadThrough(file, [&](const char* block, std::int32_t count) { content.append(block, count); });
    return content;
}

std::int64_t FileSizeOf(const std::string& path) {
    OpenFile file = OpenFile::ForReading(path);
    return ReadThrough(file, [](const char*, std::int32_t) {});
}

std::int64_t CopyWholeFile(const std::string& source, const std::string& target) {
    OpenFile input = OpenFile::ForReading(source);
    // Created after the source is open, so a source that cannot be opened leaves an existing
    // target as it was.
    OpenFile output = OpenFile::Created(target);
    try {
        const std::int64_t copied =
            ReadThrough(input, [&](const char* block, std::int32_t count) { output.Write(block, count); });
        output.Close();
        return copied;
    } catch (...) {
        output.CloseAndDelete();
        throw;
    }
}

}  // namespace setup
