#pragma once
// SHA-256, for the keys of the container cache: a container is found again by
// the hash of its source's bytes, the level and the encoder that packed it.

#include <array>
#include <cstdint>
#include <span>
#include <string>

namespace hzl {

class Sha256 {
public:
    Sha256();
    void Add(std::span<const std::uint8_t> bytes);
    void Add(const std::string& text);
    // The digest as 64 lower-case hex digits; the object is spent afterwards.
    std::string HexDigest();

private:
    void Compress(const std::uint8_t* block);
    std::array<std::uint32_t, 8> state_;
    std::array<std::uint8_t, 64> block_{};
    std::size_t blockLength_ = 0;
    std::uint64_t totalLength_ = 0;
};

}  // namespace hzl
