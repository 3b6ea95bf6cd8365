#pragma once
// The files the tests work with: generated inputs, the bytes of a real file and
// the names a run leaves in a folder.

#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace hzl_test {

// Input that looks like real files: text with repeated words, runs of one byte,
// structured records and stretches of noise, in a fixed mix.
std::vector<std::uint8_t> MixedBytes(std::size_t size, std::uint32_t seed);

// Bytes without structure, which no encoder can shrink.
std::vector<std::uint8_t> NoiseBytes(std::size_t size, std::uint32_t seed);

// The bytes of a real file, such as a built program; raises std::runtime_error
// when it cannot be read.
std::vector<std::uint8_t> FileBytes(const std::string& path);

// The names one level below `folder`.
std::set<std::string> FolderListing(const std::string& folder);

}  // namespace hzl_test
