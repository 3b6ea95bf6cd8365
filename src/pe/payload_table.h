#pragma once
// The pre-installer's payload table as the tools read it. The program keeps its
// own table (table_place.h); for tools hzl build also embeds the same rows as a
// resource of type RT_RCDATA named "PAYLOADTABLE", language 1031, holding
// Windows-1252 text with lines ending in a line feed:
//
//   HZL-PAYLOAD 1
//   RESOURCE <TAB> FILE-NAME <TAB> packed|plain      (one line per row, in the order of extraction)
//
// The resource is hostile input like the rest of the file: ParsePayloadTable
// refuses a wrong header, a wrong field count, a file name that could lead out
// of the folder it is written to or that Windows cannot create, duplicate names,
// and ReadPayload a row whose resource the file does not carry.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pe/file_names.h"
#include "pe/pe_image.h"

namespace pe {

inline constexpr const char* PayloadTableType = "#10";  // RT_RCDATA
inline constexpr const char* PayloadTableName = "PAYLOADTABLE";
inline constexpr const char* PayloadTableHeader = "HZL-PAYLOAD 1";
inline constexpr const char* PayloadResourceType = "FILE";  // the type of the rows' resources
inline constexpr unsigned MaxPayloadRows = 4096;
// Far above what the rows can need, and small enough to read whole.
inline constexpr std::uint32_t MaxPayloadTableSize = 4u << 20;

struct PayloadRow {
    std::string resourceName;  // as written in the manifest ("Test1"); Windows-1252
    std::string fileName;      // the name in the staging folder; Windows-1252, checked by FileNameFault
    bool packed = false;       // a container the build packed, not the file as it is
};

// The rows of the table's text, in order; EPeError naming the line and what is wrong.
std::vector<PayloadRow> ParsePayloadTable(std::span<const std::uint8_t> text);

// The table's text for `rows`, as ParsePayloadTable reads it.
std::vector<std::uint8_t> PayloadTableText(const std::vector<PayloadRow>& rows);

struct PayloadEntry {
    PayloadRow row;
    const PeResource* resource;  // the FILE resource the row names, inside the image
};

// The payload of a pre-installer: its table's rows with their resources.
// EPeError when the image has no resources, no payload table, a bad one, or
// lacks a resource the table names.
std::vector<PayloadEntry> ReadPayload(const PeImage& image);

}  // namespace pe
