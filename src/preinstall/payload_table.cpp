#include "preinstall/payload_table.h"

#include <string>

#include "preinstall/preinstall_error.h"
#include "runtime/crc32.h"

namespace preinstall {

namespace {

std::uint32_t U16(std::span<const std::uint8_t> place, std::uint32_t at) {
    return static_cast<std::uint32_t>(place[at] | place[at + 1] << 8);
}

std::uint32_t U32(std::span<const std::uint8_t> place, std::uint32_t at) {
    return U16(place, at) | U16(place, at + 2) << 16;
}

std::uint32_t NamesStart(std::uint32_t rowCount) { return table::HeaderSize + rowCount * table::RowSize; }

#define DAMAGED "The program is damaged: its payload table "

// Why the name at `offset` cannot be used: it must lie in the names' part, hold
// a byte and end within the place; a file name holds no folder part. nullptr
// when it can.
const char* NameFault(std::span<const std::uint8_t> place, std::uint32_t namesStart, std::uint32_t offset,
                      bool fileName) {
    if (offset < namesStart || offset >= place.size()) return DAMAGED "places a name outside its names";
    std::uint32_t end = offset;
    for (; end < place.size() && place[end] != 0; ++end)
        if (fileName && (place[end] == '\\' || place[end] == '/' || place[end] == ':'))
            return DAMAGED "gives a file name a folder part";
    if (end == place.size()) return DAMAGED "holds a name that does not end within the table";
    if (end == offset) return DAMAGED "holds an empty name";
    return nullptr;
}

// Why the place does not hold a table of the layout; nullptr when it does.
const char* ShapeFault(std::span<const std::uint8_t> place) {
    if (place.size() != table::PlaceSize) return DAMAGED "has the wrong size";
    for (std::uint32_t i = 0; i < sizeof table::Mark; ++i)
        if (place[i] != static_cast<std::uint8_t>(table::Mark[i])) return DAMAGED "lacks its mark";
    if (U16(place, table::VersionAt) != table::Version || U16(place, table::PlaceSizeAt) != table::PlaceSize)
        return DAMAGED "is of another layout";
    const std::uint32_t rowCount = U16(place, table::RowCountAt);
    const std::uint32_t namesStart = NamesStart(rowCount);
    if (namesStart > table::PlaceSize) return DAMAGED "counts more rows than its place holds";
    if (rowCount == 0) return nullptr;
    if (U32(place, table::TableDigestAt) != TableDigest(place)) return DAMAGED "does not match its digest";
    if (const char* fault = NameFault(place, namesStart, U16(place, table::ProductNameAt), false)) return fault;
    for (std::uint32_t at = table::HeaderSize; at < namesStart; at += table::RowSize) {
        if (const char* fault = NameFault(place, namesStart, U16(place, at), false)) return fault;
        if (const char* fault = NameFault(place, namesStart, U16(place, at + 2), true)) return fault;
    }
    return nullptr;
}

#undef DAMAGED

}  // namespace

std::uint32_t TableDigest(std::span<const std::uint8_t> place) {
    static constexpr std::uint8_t zeros[4] = {};
    std::uint32_t digest = rtl::Crc32(place.data(), table::TableDigestAt);
    digest = rtl::Crc32(zeros, sizeof zeros, digest);
    const std::uint32_t rest = table::TableDigestAt + sizeof zeros;
    return rtl::Crc32(place.data() + rest, place.size() - rest, digest);
}

PayloadTable::PayloadTable(std::span<const std::uint8_t> place) : place_(place) {
    if (const char* fault = ShapeFault(place))
        throw EPreInstallError(fault);
}

std::uint32_t PayloadTable::RowCount() const { return U16(place_, table::RowCountAt); }

const char* PayloadTable::ProductName() const {
    if (RowCount() == 0) return nullptr;
    return reinterpret_cast<const char*>(place_.data() + U16(place_, table::ProductNameAt));
}

PayloadRow PayloadTable::Row(std::uint32_t index) const {
    const std::uint32_t at = table::HeaderSize + index * table::RowSize;
    const auto name = [&](std::uint32_t offset) { return reinterpret_cast<const char*>(place_.data() + offset); };
    return {name(U16(place_, at)), name(U16(place_, at + 2)), U32(place_, at + table::RowDigestAt)};
}

std::uint32_t PayloadTable::SetupDigest() const { return U32(place_, table::SetupDigestAt); }

}  // namespace preinstall
