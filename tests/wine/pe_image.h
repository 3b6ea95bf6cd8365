#pragma once
// A reader of the parts of a 32-bit Windows program file (PE32) that the tests
// check: machine, subsystem, preferred base, sections, imported DLLs and the
// resources with their bytes.

#include <cstdint>
#include <string>
#include <vector>

namespace wine_test {

struct PeResource {
    std::string type;      // a name ("FILE") or "#" and the number (24 for the manifest)
    std::string name;      // likewise
    std::uint16_t language;
    std::vector<std::uint8_t> bytes;
};

struct Section {
    std::string name;  // up to 8 characters
    std::uint32_t virtualAddress = 0;
    std::uint32_t virtualSize = 0;
    std::uint32_t rawOffset = 0;  // where its bytes start in the file
    std::uint32_t rawSize = 0;    // how many bytes the file holds
    std::uint32_t characteristics = 0;  // 0x20: holds code
};

struct PeImage {
    std::uint16_t machine = 0;    // 0x14C: i386
    std::uint16_t subsystem = 0;  // 2: GUI
    std::uint32_t imageBase = 0;  // the preferred load address
    std::vector<Section> sections;
    std::vector<std::string> importedDlls;
    std::vector<PeResource> resources;
    std::uint64_t fileSize = 0;
};

// Raises std::runtime_error naming the file and what is wrong with it.
PeImage ReadPeImage(const std::string& path);

}  // namespace wine_test
