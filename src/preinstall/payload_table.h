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
//    4  u16      the layout's version, 2
//    6  u16      the place's size in bytes, PlaceSize
//    8  u16      the row count, 0 for the empty table
//   10  u16      offset of the product name (0 for the empty table)
//   12  u32      CRC-32 of Setup.exe as Setup.ex_ expands to it
//   16  u32      CRC-32 of the whole place read with these four bytes as zero
//                (0 in the empty table)
//   20  u16 u16  per row: offsets of its resource name and of its file name,
//       u32      and the CRC-32 of the resource's bytes
//       ...      the names: Windows-1252 text, each ended by a zero byte, after the rows
//
// The bytes are read as they lie, but not trusted: PayloadTable checks the
// shape and the table's own digest before anything uses a name, as the program
// treats any damaged part of itself. The digests (runtime/crc32.h) let the
// program refuse a damaged download before it writes a damaged file or starts
// a damaged setup program.

#include <cstdint>
#include <span>

namespace preinstall {

namespace table {
inline constexpr char Mark[4] = {'H', 'Z', 'P', 'T'};
inline constexpr std::uint16_t Version = 2;
inline constexpr std::uint32_t PlaceSize = 1536;
inline constexpr std::uint32_t HeaderSize = 20;
inline constexpr std::uint32_t RowSize = 8;
inline constexpr std::uint32_t VersionAt = 4, PlaceSizeAt = 6, RowCountAt = 8, ProductNameAt = 10;
inline constexpr std::uint32_t SetupDigestAt = 12, TableDigestAt = 16;
inline constexpr std::uint32_t RowDigestAt = 4;  // within a row
inline constexpr char PlaceSection[] = ".ptable";
}  // namespace table

struct PayloadRow {
    const char* ResourceName;  // the resource's name, as the program asks for it
    const char* FileName;      // without any folder part
    std::uint32_t Digest;      // CRC-32 of the resource's bytes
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
    std::uint32_t SetupDigest() const;  // CRC-32 of the expanded Setup.exe

private:
    std::span<const std::uint8_t> place_;
};

// The digest the table at `place` (PlaceSize bytes) must record at TableDigestAt.
std::uint32_t TableDigest(std::span<const std::uint8_t> place);

// The program's own place (table_place.cpp).
std::span<const std::uint8_t> TablePlace();

}  // namespace preinstall
