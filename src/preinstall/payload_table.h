#pragma once
// The payload table the program carries: its product's name and, for each
// resource of type "FILE", the name of the file it becomes in the staging folder,
// in the order of extraction.
//
// The table is compiled data in a place of its own, the section ".ptable" of
// PlaceSize bytes. The compiler fills it with an empty table; hzl build writes a
// product's table over it in a copy of the stub, so that one stub serves every
// product. The layout, little-endian, offsets counted from the place's first byte:
//
//    0  "HZPT"   the mark
//    4  u16      the layout's version, 1
//    6  u16      the place's size in bytes, PlaceSize
//    8  u16      the row count, 0 for the empty table
//   10  u16      offset of the product name (0 for the empty table)
//   12  u32      0
//   16  u16 u16  per row: offsets of its resource name and of its file name
//       ...      the names: Windows-1252 text, each ended by a zero byte, after the rows
//
// The bytes are read as they lie, but not trusted: ReadPayloadTable checks the
// shape before anything uses a name, as the program treats any damaged part of
// itself.

#include <cstdint>
#include <span>

namespace preinstall {

namespace table {
inline constexpr char Mark[4] = {'H', 'Z', 'P', 'T'};
inline constexpr std::uint16_t Version = 1;
inline constexpr std::uint32_t PlaceSize = 1536;
inline constexpr std::uint32_t HeaderSize = 16;
inline constexpr std::uint32_t RowSize = 4;
inline constexpr std::uint32_t VersionAt = 4, PlaceSizeAt = 6, RowCountAt = 8, ProductNameAt = 10;
inline constexpr char PlaceSection[] = ".ptable";
}  // namespace table

struct PayloadRow {
    const char* ResourceName;  // the resource's name, as the program asks for it
    const char* FileName;      // without any folder part
};

// A table whose shape has been checked; its names point into the place.
class PayloadTable {
public:
    // The table in `place`. Raises EPreInstallError saying what is wrong when its
    // shape is not the layout's: another mark, version or size, more rows than
    // the place holds, a name that lies outside the names' part, is empty or is
    // not ended within the place, a file name with a folder part.
    explicit PayloadTable(std::span<const std::uint8_t> place);

    std::uint32_t RowCount() const;  // 0 for the empty table
    const char* ProductName() const;  // nullptr for the empty table
    PayloadRow Row(std::uint32_t index) const;

private:
    std::span<const std::uint8_t> place_;
};

// The program's own place (table_place.cpp).
std::span<const std::uint8_t> TablePlace();

}  // namespace preinstall
