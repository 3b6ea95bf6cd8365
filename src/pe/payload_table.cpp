#include "pe/payload_table.h"

#include <set>

#include "pe/display_text.h"
#include "pe/pe_error.h"
#include "pe/text_encoding.h"

namespace pe {
namespace {

constexpr unsigned FieldCount = 3;

// Empty fields are kept, so a line with n tabs gives n + 1 fields: an empty line gives one, and a
// trailing tab adds an empty last field. The views point into `line` and are valid only as long as
// its text is.
std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

// Returns the end of a sentence that starts with the name, or an empty string when the name is
// acceptable.
std::string ResourceNameFault(std::string_view name) {
    if (name.empty()) return "is empty";
    for (const char c : name) {
        // `char` may be signed, which would make bytes from 0x80 up negative.
        const auto byte = static_cast<unsigned char>(c);
        if (!IsPrintableWindows1252(byte) || byte == ' ') return "holds a blank or a control character";
    }
    return "";
}

// `where` opens each message. The row copies its fields, so it does not depend on the text it was
// parsed from.
PayloadRow ParseRow(std::string_view line, const std::string& where) {
    const std::vector<std::string_view> fields = SplitFields(line);
    if (fields.size() != FieldCount)
        throw EPeError(where + ": " + std::to_string(fields.size()) + " fields instead of " +
                       std::to_string(FieldCount) + " (RESOURCE, FILE-NAME, packed or plain): " + QuotedAnsi(line));
    PayloadRow row{std::string(fields[0]), std::string(fields[1]), fields[2] == "packed"};
    // The comparison is exact. A line ending in CR LF leaves "plain\r" here and is refused.
    if (!row.packed && fields[2] != "plain")
        throw EPeError(where + ": the third field is packed or plain, not " + QuotedAnsi(fields[2]));
    if (const std::string fault = ResourceNameFault(row.resourceName); !fault.empty())
        throw EPeError(where + ": the resource name " + QuotedAnsi(row.resourceName) + " " + fault);
    if (const std::string fault = FileNameFault(row.fileName); !fault.empty())
        throw EPeError(where + ": the file name " + QuotedAnsi(row.fileName) + " " + fault);
    return row;
}

}  // namespace

std::vector<PayloadRow> ParsePayloadTable(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    // Guarantees that the search for a line feed in the loop below finds one for each line, so
    // `end` is never npos.
    if (!text.empty() && text.back() != '\n') throw EPeError("payload table: the last line does not end with a line feed");
    std::vector<PayloadRow> rows;
    std::set<std::string> resourceNames, fileNames;
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < text.size(); ++lineNumber) {
        const std::size_t end = text.find('\n', start);
        const std::string_view line = text.substr(start, end - start);
        start = end + 1;
        const std::string where = "payload table line " + std::to_string(lineNumber + 1);
        if (lineNumber == 0) {
            if (line != PayloadTableHeader)
                throw EPeError(where + ": " + QuotedAnsi(line) + " instead of the header \"" + PayloadTableHeader + "\"");
            continue;
        }
        // Tested before the row is parsed, so exactly MaxPayloadRows rows are accepted and the
        // next line is refused, whatever it holds.
        if (rows.size() == MaxPayloadRows)
            throw EPeError("payload table: more than " + std::to_string(MaxPayloadRows) + " rows");
        PayloadRow row = ParseRow(line, where);
        // Resources are looked up ignoring the case of A-Z, files by a file system that ignores case.
        if (!resourceNames.insert(Windows1252UpperCase(row.resourceName)).second)
            throw EPeError(where + ": the resource " + QuotedAnsi(row.resourceName) + " has a row already");
        if (!fileNames.insert(Windows1252UpperCase(row.fileName)).second)
            throw EPeError(where + ": the file name " + QuotedAnsi(row.fileName) + " has a row already");
        rows.push_back(std::move(row));
    }
    // The count is still zero only if the text was empty; a header alone is caught by the next
    // check.
    if (lineNumber == 0) throw EPeError("payload table: empty, without the header \"" + std::string(PayloadTableHeader) + "\"");
    if (rows.empty()) throw EPeError("payload table: no rows");
    return rows;
}

std::vector<std::uint8_t> PayloadTableText(const std::vector<PayloadRow>& rows) {
    std::string text = std::string(PayloadTableHeader) + "\n";
    for (const PayloadRow& row : rows)
        text += row.resourceName + "\t" + row.fileName + "\t" + (row.packed ? "packed" : "plain") + "\n";
    return {text.begin(), text.end()};
}

// The entries point into `image.resources`, so the image must outlive them and its resource list
// must not change meanwhile.
std::vector<PayloadEntry> ReadPayload(const PeImage& image) {
    if (image.resources.empty()) throw EPeError("no resources, so no payload");
    const PeResource* table = FindResource(image, PayloadTableType, PayloadTableName);
    if (table == nullptr)
        throw EPeError(std::string("no payload table (resource ") + PayloadTableName + " of type RT_RCDATA)");
    // Checked before ReadBytes, so a large stated size does not lead to a large allocation.
    if (table->size > MaxPayloadTableSize)
        throw EPeError("the payload table holds " + std::to_string(table->size) + " bytes, more than " +
                       std::to_string(MaxPayloadTableSize));
    std::vector<PayloadEntry> entries;
    // The bytes from ReadBytes are gone once parsing is done; the rows own their strings and live
    // until the loop ends.
    for (PayloadRow& row : ParsePayloadTable(ReadBytes(image, table->fileOffset, table->size))) {
        // The image keeps resource names in UTF-8 while the table is Windows-1252, so names
        // outside ASCII would not match without the conversion.
        const PeResource* resource = FindResource(image, PayloadResourceType, Windows1252ToUtf8(row.resourceName));
        if (resource == nullptr)
            throw EPeError("the payload table names the resource " + QuotedAnsi(row.resourceName) + " (for " +
                           QuotedAnsi(row.fileName) + "), which the file does not carry");
        entries.push_back({std::move(row), resource});
    }
    return entries;
}

}  // namespace pe
