#include "pe/table_place.h"

#include <algorithm>

#include "pe/little_endian.h"
#include "pe/pe_error.h"
#include "preinstall/payload_table.h"
#include "runtime/exception.h"

namespace pe {

namespace layout = preinstall::table;

bool HasTablePlace(const PeImage& image) {
    return std::any_of(image.sections.begin(), image.sections.end(),
                       [](const Section& s) { return s.name == layout::PlaceSection; });
}

TablePlace FindTablePlace(const PeImage& image) {
    const auto section = std::find_if(image.sections.begin(), image.sections.end(),
                                      [](const Section& s) { return s.name == layout::PlaceSection; });
    if (section == image.sections.end())
        throw EPeError(std::string("no section ") + layout::PlaceSection + " for the payload table");
    if (section->rawSize < layout::PlaceSize || section->virtualSize < layout::PlaceSize)
        throw EPeError(std::string("the section ") + layout::PlaceSection + " holds fewer than the payload table's " +
                       std::to_string(layout::PlaceSize) + " bytes");
    return {section->rawOffset, layout::PlaceSize};
}

PlacedTable ReadPlacedTable(const PeImage& image) {
    const TablePlace place = FindTablePlace(image);
    const std::vector<std::uint8_t> bytes = ReadBytes(image, place.fileOffset, place.size);
    try {
        const preinstall::PayloadTable read(bytes);
        PlacedTable placed;
        if (read.ProductName() != nullptr) placed.productName = read.ProductName();
        for (std::uint32_t i = 0; i < read.RowCount(); ++i)
            placed.rows.push_back({read.Row(i).ResourceName, read.Row(i).FileName, read.Row(i).Digest});
        placed.setupDigest = read.SetupDigest();
        return placed;
    } catch (const rtl::Exception& damaged) {
        throw EPeError(damaged.Message());
    }
}

std::vector<std::uint8_t> EncodeTable(const PlacedTable& table) {
    std::size_t needed = layout::HeaderSize + table.rows.size() * layout::RowSize + table.productName.size() + 1;
    for (const PlacedRow& row : table.rows) needed += row.resourceName.size() + row.fileName.size() + 2;
    if (needed > layout::PlaceSize)
        throw EPeError("the payload table of " + std::to_string(table.rows.size()) + " rows needs " +
                       std::to_string(needed) + " bytes, and the stub's place holds " +
                       std::to_string(layout::PlaceSize) + "; use fewer rows or shorter names");
    std::vector<std::uint8_t> bytes(layout::PlaceSize, 0);
    std::copy(std::begin(layout::Mark), std::end(layout::Mark), bytes.begin());
    // Every offset and count fits 16 bits: the place is smaller than 64 KB.
    const auto u16 = [](std::size_t value) { return static_cast<std::uint16_t>(value); };
    PutU16(bytes, layout::VersionAt, layout::Version);
    PutU16(bytes, layout::PlaceSizeAt, u16(layout::PlaceSize));
    PutU16(bytes, layout::RowCountAt, u16(table.rows.size()));
    std::size_t names = layout::HeaderSize + table.rows.size() * layout::RowSize;
    const auto putName = [&](const std::string& name) {
        const std::size_t at = names;
        std::copy(name.begin(), name.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        names += name.size() + 1;
        return at;
    };
    PutU16(bytes, layout::ProductNameAt, u16(putName(table.productName)));
    PutU32(bytes, layout::SetupDigestAt, table.setupDigest);
    for (std::size_t i = 0; i < table.rows.size(); ++i) {
        const std::size_t at = layout::HeaderSize + i * layout::RowSize;
        PutU16(bytes, at, u16(putName(table.rows[i].resourceName)));
        PutU16(bytes, at + 2, u16(putName(table.rows[i].fileName)));
        PutU32(bytes, at + layout::RowDigestAt, table.rows[i].digest);
    }
    PutU32(bytes, layout::TableDigestAt, preinstall::TableDigest(bytes));
    return bytes;
}

}  // namespace pe
