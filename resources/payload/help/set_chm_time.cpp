// set_chm_time FILE.chm EPOCH: gives a compiled help file the compile time EPOCH
// (seconds since 1970, UTC) in place of the time chmcmd wrote.
//
// chmcmd records the millisecond of the day at which it ran, twice, and nowhere
// else when the project has no binary index: big-endian in the ITSF header at
// offset 16, and little-endian as entry 10 (4 bytes) of the uncompressed #SYSTEM
// file. Neither is covered by a checksum, so both are rewritten in place with the
// millisecond of the day of EPOCH; the rest of the file stays as it is. #SYSTEM is
// found through the directory (ITSP header, PMGL listing chunks); every offset read
// is checked against the file, and a file that is not as expected is refused.
// Built and run on the build machine.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <vector>

namespace {

constexpr std::size_t kTimeOffset = 16;        // in the ITSF header
constexpr std::size_t kDirectoryOffset = 0x48;  // in the ITSF header: where the ITSP header is
constexpr std::size_t kContentOffset = 0x58;    // in the ITSF header: where section 0 starts
constexpr std::uint16_t kTimeEntry = 10;        // #SYSTEM entry code of the compile time

struct BadFile {
    const char* reason;
};

class Bytes {
public:
    explicit Bytes(std::vector<unsigned char>& bytes) : bytes_(bytes) {}

    std::uint64_t Little(std::uint64_t offset, int count) const {
        Check(offset, count);
        std::uint64_t value = 0;
        for (int i = count - 1; i >= 0; --i) value = value << 8 | bytes_[offset + i];
        return value;
    }
    void PutLittle(std::uint64_t offset, std::uint32_t value) {
        Check(offset, 4);
        for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<unsigned char>(value >> (8 * i));
    }
    void PutBig(std::uint64_t offset, std::uint32_t value) {
        Check(offset, 4);
        for (int i = 0; i < 4; ++i) bytes_[offset + i] = static_cast<unsigned char>(value >> (24 - 8 * i));
    }
    bool Matches(std::uint64_t offset, const char* text, std::size_t count) const {
        Check(offset, count);
        return std::memcmp(bytes_.data() + offset, text, count) == 0;
    }
    // A directory number: 7 bits per byte, high bit set on all but the last.
    std::uint64_t EncodedInt(std::uint64_t& offset, std::uint64_t end) const {
        std::uint64_t value = 0;
        for (int i = 0; i < 9; ++i) {
            if (offset >= end) throw BadFile{"a directory entry runs past its chunk"};
            const unsigned char byte = bytes_[offset++];
            value = value << 7 | (byte & 0x7F);
            if ((byte & 0x80) == 0) return value;
        }
        throw BadFile{"a directory number is too long"};
    }
    void Check(std::uint64_t offset, std::uint64_t count) const {
        if (offset > bytes_.size() || count > bytes_.size() - offset) throw BadFile{"an offset lies beyond the end"};
    }

private:
    std::vector<unsigned char>& bytes_;
};

// The offset and length of #SYSTEM, which must lie in section 0 (uncompressed).
std::pair<std::uint64_t, std::uint64_t> FindSystemFile(const Bytes& file) {
    const std::uint64_t directory = file.Little(kDirectoryOffset, 8);
    const std::uint64_t content = file.Little(kContentOffset, 8);
    if (!file.Matches(directory, "ITSP", 4)) throw BadFile{"no ITSP directory header"};
    const std::uint64_t headerLength = file.Little(directory + 8, 4);
    const std::uint64_t chunkSize = file.Little(directory + 0x10, 4);
    const std::uint64_t chunkCount = file.Little(directory + 0x2C, 4);
    if (chunkSize < 0x14) throw BadFile{"directory chunks are too small"};
    for (std::uint64_t chunk = 0; chunk < chunkCount; ++chunk) {
        const std::uint64_t start = directory + headerLength + chunk * chunkSize;
        file.Check(start, chunkSize);
        if (!file.Matches(start, "PMGL", 4)) continue;  // an index chunk (PMGI) lists no files
        const std::uint64_t freeSpace = file.Little(start + 4, 4);
        if (freeSpace > chunkSize - 0x14) throw BadFile{"a listing chunk's free space is larger than the chunk"};
        const std::uint64_t end = start + chunkSize - freeSpace;
        for (std::uint64_t at = start + 0x14; at < end;) {
            const std::uint64_t nameLength = file.EncodedInt(at, end);
            if (nameLength > end - at) throw BadFile{"a directory name runs past its chunk"};
            const bool isSystem = nameLength == 8 && file.Matches(at, "/#SYSTEM", 8);
            at += nameLength;
            const std::uint64_t section = file.EncodedInt(at, end);
            const std::uint64_t offset = file.EncodedInt(at, end);
            const std::uint64_t length = file.EncodedInt(at, end);
            if (!isSystem) continue;
            if (section != 0) throw BadFile{"#SYSTEM is compressed"};
            if (offset > UINT64_MAX - content) throw BadFile{"#SYSTEM lies beyond the end"};
            file.Check(content + offset, length);
            return {content + offset, length};
        }
    }
    throw BadFile{"no #SYSTEM file"};
}

// The offset of the compile time in #SYSTEM: a version, then entries of a
// 16-bit code, a 16-bit length and that many bytes.
std::uint64_t FindTimeEntry(const Bytes& file, std::uint64_t start, std::uint64_t length) {
    std::optional<std::uint64_t> found;
    for (std::uint64_t at = start + 4; at + 4 <= start + length;) {
        const std::uint64_t code = file.Little(at, 2);
        const std::uint64_t size = file.Little(at + 2, 2);
        if (size > start + length - (at + 4)) throw BadFile{"a #SYSTEM entry runs past the file's end"};
        if (code == kTimeEntry) {
            if (size != 4 || found) throw BadFile{"the #SYSTEM compile time is not one 4-byte entry"};
            found = at + 4;
        }
        at += 4 + size;
    }
    if (!found) throw BadFile{"#SYSTEM holds no compile time"};
    return *found;
}

int Fail(const char* path, const char* reason) {
    std::fprintf(stderr, "set_chm_time: %s: %s\n", path, reason);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: set_chm_time FILE.chm EPOCH\n");
        return 2;
    }
    const char* const path = argv[1];
    char* end = nullptr;
    errno = 0;
    const unsigned long long epoch = std::strtoull(argv[2], &end, 10);
    if (errno != 0 || *end != '\0' || end == argv[2]) return Fail(argv[2], "not a count of seconds");

    std::FILE* in = std::fopen(path, "rb");
    if (in == nullptr) return Fail(path, std::strerror(errno));
    std::vector<unsigned char> bytes;
    unsigned char block[65536];
    for (std::size_t got; (got = std::fread(block, 1, sizeof block, in)) > 0;) bytes.insert(bytes.end(), block, block + got);
    const bool readFailed = std::ferror(in) != 0;
    std::fclose(in);
    if (readFailed) return Fail(path, "cannot be read");

    const auto time = static_cast<std::uint32_t>(epoch % 86400 * 1000);
    try {
        Bytes file(bytes);
        if (!file.Matches(0, "ITSF", 4)) return Fail(path, "not a compiled help file (no ITSF header)");
        const auto [systemStart, systemLength] = FindSystemFile(file);
        const std::uint64_t entry = FindTimeEntry(file, systemStart, systemLength);
        file.PutBig(kTimeOffset, time);
        file.PutLittle(entry, time);
    } catch (const BadFile& bad) {
        return Fail(path, bad.reason);
    }

    std::FILE* out = std::fopen(path, "r+b");
    if (out == nullptr) return Fail(path, std::strerror(errno));
    const bool writtenOk = std::fwrite(bytes.data(), 1, bytes.size(), out) == bytes.size();
    if (std::fclose(out) != 0 || !writtenOk) return Fail(path, "cannot be written");
    return 0;
}
