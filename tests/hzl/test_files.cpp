/*
 * Makes repeatable test input from a seeded generator, and reads back real files and the names in
 * a folder. The C++ standard fixes the output of mt19937, so the same size and seed give the same
 * bytes in every run.
 */
#include "test_files.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>

namespace hzl_test {
namespace {

const char* const words[] = {"setup", "install", "the", "file", "folder", "Vendra", "program", "data",
                             "window", "check", "list", "trip", "and", "of", "version", "\r\n"};

}  // namespace

std::vector<std::uint8_t> MixedBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes;
    bytes.reserve(size);
    while (bytes.size() < size) {
        const unsigned kind = random() % 4;
        // The length is 64 to 4063 steps. A step adds one byte, or a whole word and a space for
        // kind 0, so the last stretch can overshoot and is cut by the resize below.
        const std::size_t length = 64 + random() % 4000;
        for (std::size_t i = 0; i < length; ++i) {
            if (kind == 0) {
                const std::string word = words[random() % std::size(words)];
                bytes.insert(bytes.end(), word.begin(), word.end());
                bytes.push_back(' ');
            } else if (kind == 1) {
                // One value for the whole run: the low eight bits of its length, so 300 gives 44.
                bytes.push_back(static_cast<std::uint8_t>(length));
            } else if (kind == 2) {
                // Records of 16 bytes, each opening with four copies of its number: i = 17 gives
                // 17 / 16 = 1, i = 20 gives 20 % 7 = 6.
                bytes.push_back(static_cast<std::uint8_t>(i % 16 < 4 ? i / 16 : i % 7));
            } else {
                bytes.push_back(static_cast<std::uint8_t>(random()));
            }
        }
    }
    bytes.resize(size);
    return bytes;
}

std::vector<std::uint8_t> NoiseBytes(std::size_t size, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::vector<std::uint8_t> bytes(size);
    for (std::uint8_t& byte : bytes) byte = static_cast<std::uint8_t>(random());
    return bytes;
}

std::vector<std::uint8_t> FileBytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

std::set<std::string> FolderListing(const std::string& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) names.insert(entry.path().filename().string());
    return names;
}

}  // namespace hzl_test
