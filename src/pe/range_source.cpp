#include "pe/range_source.h"

#include <climits>
#include <cstdio>
#include <cstring>
#include <utility>

#include "pe/pe_error.h"

namespace pe {
namespace {

class MemorySource final : public RangeSource {
public:
    explicit MemorySource(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}
    std::uint64_t Size() const override { return bytes_.size(); }
    void ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const override {
        if (count > 0) std::memcpy(buffer, bytes_.data() + offset, count);
    }

private:
    std::vector<std::uint8_t> bytes_;
};

// Through the C library, which every tree has; long offsets suffice, as no
// program file the reader accepts is larger than LONG_MAX on any system it runs on.
class StreamSource final : public RangeSource {
public:
    explicit StreamSource(std::FILE* stream) : stream_(stream) {
        if (std::fseek(stream_, 0, SEEK_END) != 0 || (size_ = std::ftell(stream_)) < 0) {
            std::fclose(stream_);
            throw EPeError("cannot tell its size");
        }
    }
    StreamSource(const StreamSource&) = delete;
    StreamSource& operator=(const StreamSource&) = delete;
    ~StreamSource() override { std::fclose(stream_); }

    std::uint64_t Size() const override { return static_cast<std::uint64_t>(size_); }
    void ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const override {
        if (offset > LONG_MAX || std::fseek(stream_, static_cast<long>(offset), SEEK_SET) != 0 ||
            std::fread(buffer, 1, count, stream_) != count)
            throw EPeError("read error at offset " + std::to_string(offset));
    }

private:
    std::FILE* stream_;
    long size_ = 0;
};

}  // namespace

std::shared_ptr<const RangeSource> MemoryRanges(std::vector<std::uint8_t> bytes) {
    return std::make_shared<MemorySource>(std::move(bytes));
}

std::shared_ptr<const RangeSource> FileRanges(const std::string& path) {
    std::FILE* const stream = std::fopen(path.c_str(), "rb");
    if (stream == nullptr) throw EPeError("cannot be opened");
    return std::make_shared<StreamSource>(stream);
}

}  // namespace pe
