// The image build's part in the load configuration: where the linker left the
// directory empty, it is pointed at the stub's section ".loadcfg" with the size
// the configuration gives itself; a size that section does not hold, and headers
// without the directory, are refused; a directory the linker set is kept.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "pe/image_writer.h"
#include "pe/pe_error.h"

namespace {

constexpr std::uint64_t kOptionalHeader = 0x58;  // where the tests' headers put it
constexpr std::uint64_t kLoadConfigEntry = kOptionalHeader + 96 + 8 * 10;

std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
    return static_cast<std::uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
}

// Planned headers with `directories` data directories, all empty.
pe::RebuiltImage PlannedImage(std::uint32_t directories) {
    pe::RebuiltImage image;
    image.headers.assign(kOptionalHeader + 96 + 8 * 16, 0);
    for (int i = 0; i < 4; ++i) {
        image.headers[kOptionalHeader + 92 + i] = static_cast<std::uint8_t>(directories >> (8 * i));
    }
    return image;
}

TEST(LoadConfigDirectory, PointsAtTheConfigurationsSectionWithItsOwnSizeOrRefuses) {
    pe::PeImage stub;
    stub.checkSumOffset = kOptionalHeader + 64;
    const pe::Section section{".loadcfg", 0x15000, 0x60, 0x12800, 0x200, 0x40000040};
    const struct {
        const char* name;
        std::uint32_t size;         // the configuration's first field
        std::uint32_t directories;  // in the headers
        bool linkerSetIt;
        bool refused;
        std::uint32_t address, directorySize;  // the directory afterwards
    } cases[] = {
        {"pointed at it", 0x48, 16, false, false, 0x15000, 0x48},
        {"the whole section", 0x60, 16, false, false, 0x15000, 0x60},
        {"one byte more than the section", 0x61, 16, false, true, 0, 0},
        {"no size", 0, 16, false, true, 0, 0},
        {"no such directory", 0x48, 10, false, true, 0, 0},
        {"set by the linker", 0x48, 16, true, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        stub.loadConfigTable = c.linkerSetIt ? pe::DataDirectory{0x14000, 0x40} : pe::DataDirectory{};
        pe::RebuiltImage image = PlannedImage(c.directories);
        bool refused = false;
        try {
            pe::PointLoadConfigDirectory(stub, section, c.size, image);
        } catch (const pe::EPeError&) {
            refused = true;
        }
        EXPECT_EQ(refused, c.refused);
        EXPECT_EQ(U32(image.headers, kLoadConfigEntry), c.address);
        EXPECT_EQ(U32(image.headers, kLoadConfigEntry + 4), c.directorySize);
    }
}

}  // namespace
