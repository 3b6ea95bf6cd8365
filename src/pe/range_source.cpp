/*
 * Implements RangeSource twice, over a byte vector and over an open file, and hands each out as a
 * shared pointer to const. Neither ReadAt checks its range: the caller has to keep it inside
 * Size() first. The size is settled when the source is built, and the file handle belongs to the
 * source until its destructor closes it.
 */
#include "pe/range_source.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "pe/pe_error.h"
#include "platform/file_io.h"

namespace pe {
namespace {

class MemorySource final : public RangeSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    void ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const override {
        // An empty vector may return a null data(), which memcpy must not be given even for zero
        // bytes.
        if (count > 0) std::memcpy(buffer, bytes_.data() + offset, count);
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// Through the run-time file layer, which opens plain files only: a pipe, device
// or folder at the path is refused at once rather than waited on.
class FileSource final : public RangeSource {
public:
    explicit FileSource(platform::FileHandle file) : file_(file) {
        const std::int64_t size = platform::FileSizeOf(file_);
        if (size < 0) {
            // The destructor does not run for an object whose constructor throws, so the handle is
            // closed here.
            platform::FileClose(file_);
            throw EPeError("cannot tell its size");
        }
        size_ = static_cast<std::uint64_t>(size);
    }
    // A copy would hold the same handle, and it would be closed twice.
    FileSource(const FileSource&) = delete;
    FileSource& operator=(const FileSource&) = delete;
    ~FileSource() override { platform::FileClose(file_); }

    std::uint64_t Size() const override { return size_; }
    void ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const override {
        // The layer moves at most a 32-bit count per call.
        constexpr std::size_t kMostPerRead = std::size_t{1} << 30;
        for (std::size_t done = 0; done < count;) {
            const auto part = static_cast<std::int32_t>(std::min(count - done, kMostPerRead));
            // A short read counts as a failure too. A count of 2.5 GiB is asked for in parts of 1,
            // 1 and 0.5 GiB.
            if (platform::FileReadAt(file_, offset + done, buffer + done, part) != part) {
                throw EPeError("read error at offset " + std::to_string(offset + done));
            }
            done += static_cast<std::size_t>(part);
        }
    }

private:
    platform::FileHandle file_;
    std::uint64_t size_ = 0;
};

}  // namespace

std::shared_ptr<const RangeSource> MemoryRanges(std::vector<std::uint8_t> bytes) {
    return std::make_shared<MemorySource>(std::move(bytes));
}

std::shared_ptr<const RangeSource> FileRanges(const std::string& path) {
    const platform::FileHandle file = platform::FileOpenReadShared(path);
    if (file <= 0) throw EPeError("cannot be opened as a plain file for reading");
    return std::make_shared<FileSource>(file);
}

}  // namespace pe
