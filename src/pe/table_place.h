#pragma once
// The pre-installer's payload table in its place (src/preinstall/payload_table.h
// gives the layout): found in a program file, read with the program's own check,
// and encoded from a product's rows for hzl build to write over a stub's.

#include <cstdint>
#include <string>
#include <vector>

#include "pe/pe_image.h"

namespace pe {

struct TablePlace {
    std::uint64_t fileOffset = 0;  // where the place's bytes lie in the file
    std::uint32_t size = 0;
};

struct PlacedRow {
    std::string resourceName;  // Windows-1252, as the program asks for the resource
    std::string fileName;      // Windows-1252, as the program names the file
    std::uint32_t digest = 0;  // CRC-32 of the resource's bytes
};

struct PlacedTable {
    std::string productName;  // empty for the empty table
    std::vector<PlacedRow> rows;
    std::uint32_t setupDigest = 0;  // CRC-32 of the Setup.exe that Setup.ex_ expands to
};

// True when the image has the place's section.
bool HasTablePlace(const PeImage& image);

// The place: the section ".ptable", whose bytes in the file hold the layout's
// whole place. EPeError when the image has none or it is not of this layout.
TablePlace FindTablePlace(const PeImage& image);

// The table in the image's place, checked as the program checks it; EPeError
// saying what is wrong.
PlacedTable ReadPlacedTable(const PeImage& image);

// The place's bytes for `table` (at least one row, names without zero bytes),
// sealed with the table's own digest.
// EPeError saying how many bytes the table needs when it does not fit the place.
std::vector<std::uint8_t> EncodeTable(const PlacedTable& table);

}  // namespace pe
