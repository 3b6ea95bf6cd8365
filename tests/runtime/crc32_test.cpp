// The CRC-32 against its published check value and against the plain bit-at-a-
// time definition, over every length and alignment that the eight-byte steps
// and the tail split differently, whole and in pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <vector>

#include "runtime/crc32.h"

namespace {

// One bit at a time, as the polynomial division is defined.
std::uint32_t BitwiseCrc32(const std::uint8_t* bytes, std::size_t count) {
    std::uint32_t crc = 0xFFFFFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit) crc = crc & 1 ? (crc >> 1) ^ 0xEDB88320 : crc >> 1;
    }
    return ~crc;
}

TEST(Crc32, GivesThePublishedCheckValues) {
    EXPECT_EQ(rtl::Crc32("123456789", 9), 0xCBF43926u);
    EXPECT_EQ(rtl::Crc32("", 0), 0u);
    EXPECT_EQ(rtl::Crc32("The quick brown fox jumps over the lazy dog", 43), 0x414FA339u);
}

TEST(Crc32, AgreesWithTheBitwiseDefinitionForEveryLengthAlignmentAndSplit) {
    std::mt19937 random(20270102);
    std::vector<std::uint8_t> data(4096 + 16);
    for (std::uint8_t& byte : data) byte = static_cast<std::uint8_t>(random());
    for (std::size_t offset = 0; offset < 8; ++offset) {
        for (std::size_t length : {0u, 1u, 7u, 8u, 9u, 15u, 16u, 17u, 63u, 64u, 1000u, 4096u}) {
            const std::uint8_t* bytes = data.data() + offset;
            const std::uint32_t expected = BitwiseCrc32(bytes, length);
            EXPECT_EQ(rtl::Crc32(bytes, length), expected) << offset << " " << length;
            for (std::size_t split : {std::size_t{0}, length / 3, length}) {
                EXPECT_EQ(rtl::Crc32(bytes + split, length - split, rtl::Crc32(bytes, split)), expected)
                    << offset << " " << length << " split at " << split;
            }
        }
    }
}

TEST(Crc32, NoticesEverySingleBitFlip) {
    std::vector<std::uint8_t> data(777);
    for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i * 31);
    const std::uint32_t sound = rtl::Crc32(data.data(), data.size());
    for (std::size_t bit = 0; bit < data.size() * 8; ++bit) {
        data[bit / 8] ^= static_cast<std::uint8_t>(1u << bit % 8);
        EXPECT_NE(rtl::Crc32(data.data(), data.size()), sound) << bit;
        data[bit / 8] ^= static_cast<std::uint8_t>(1u << bit % 8);
    }
}

}  // namespace
