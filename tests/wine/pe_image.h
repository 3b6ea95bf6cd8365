#pragma once
// A reader of the parts of a 32-bit Windows program file (PE32) that the tests
// check: machine, subsystem, imported DLLs and the resources with their bytes.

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

struct PeImage {
    std::uint16_t machine = 0;    // 0x14C: i386
    std::uint16_t subsystem = 0;  // 2: GUI
    std::vector<std::string> importedDlls;
    std::vector<PeResource> resources;
    std::uint64_t fileSize = 0;
};

// Raises std::runtime_error naming the file and what is wrong with it.
PeImage ReadPeImage(const std::string& path);

}  // namespace wine_test
