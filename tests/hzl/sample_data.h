#pragma once
// Generated inputs that look like real files: text with repeated words, runs of
// one byte, structured records and stretches of noise, in a fixed mix.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace hzl_test {

std::vector<std::uint8_t> MixedBytes(std::size_t size, std::uint32_t seed);

// Bytes without structure, which no encoder can shrink.
std::vector<std::uint8_t> NoiseBytes(std::size_t size, std::uint32_t seed);

// The bytes of a real file, such as a built program; raises std::runtime_error
// when it cannot be read.
std::vector<std::uint8_t> FileBytes(const std::string& path);

}  // namespace hzl_test
