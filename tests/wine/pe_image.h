#pragma once
// A reader of the parts of a 32-bit Windows program file (PE32) that the tests
// check: machine, subsystem, the release flags and stamps of the headers, imported
// DLLs and the resources with their bytes.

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
    std::uint16_t characteristics = 0;     // IMAGE_FILE_* of the file header (0x2000: a DLL)
    std::uint16_t dllCharacteristics = 0;  // IMAGE_DLLCHARACTERISTICS_* of the optional header
    std::uint32_t timeDateStamp = 0;       // of the file header, seconds since 1970
    std::uint32_t checkSum = 0;            // as the optional header holds it
    std::uint32_t computedCheckSum = 0;    // as the loader computes it from the file
    std::uint32_t relocationTableSize = 0; // of the base relocation directory (0: none)
    std::vector<std::string> importedDlls;
    std::vector<PeResource> resources;
    std::uint64_t fileSize = 0;
};

// Raises std::runtime_error naming the file and what is wrong with it.
PeImage ReadPeImage(const std::string& path);

}  // namespace wine_test
