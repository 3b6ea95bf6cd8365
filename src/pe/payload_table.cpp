#include "pe/payload_table.h"

#include <set>

#include "pe/pe_error.h"
#include "pe/text_encoding.h"

namespace pe {
namespace {

constexpr unsigned FieldCount = 3;

// The text as it can stand in a message: printable characters as they are,
// others as \xNN, inside quotes.
std::string Quoted(std::string_view text) {
    std::string quoted = "\"";
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || !IsWindows1252Character(byte)) {
            static const char digits[] = "0123456789ABCDEF";
            quoted += "\\x";
            quoted += digits[byte >> 4];
            quoted += digits[byte & 15];
        } else {
            quoted += c;
        }
    }
    return Windows1252ToUtf8(quoted + "\"");
}

bool IsControlOrUndefined(unsigned char byte) { return byte < 0x20 || byte == 0x7F || !IsWindows1252Character(byte); }

// CON, PRN, AUX, NUL, COM1-COM9 and LPT1-LPT9 name devices, with any extension.
bool IsReservedDeviceName(std::string_view name) {
    const std::string stem = Windows1252UpperCase(name.substr(0, name.find('.')));
    for (const char* device : {"CON", "PRN", "AUX", "NUL"})
        if (stem == device) return true;
    return stem.size() == 4 && (stem.starts_with("COM") || stem.starts_with("LPT")) && stem[3] >= '1' &&
           stem[3] <= '9';
}

std::vector<std::string_view> SplitFields(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t tab = line.find('\t', start);
        fields.push_back(line.substr(start, tab == std::string_view::npos ? std::string_view::npos : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

std::string ResourceNameFault(std::string_view name) {
    if (name.empty()) return "is empty";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (IsControlOrUndefined(byte) || byte == ' ') return "holds a blank or a control character";
    }
    return "";
}

PayloadRow ParseRow(std::string_view line, const std::string& where) {
    const std::vector<std::string_view> fields = SplitFields(line);
    if (fields.size() != FieldCount)
        throw EPeError(where + ": " + std::to_string(fields.size()) + " fields instead of " +
                       std::to_string(FieldCount) + " (RESOURCE, FILE-NAME, packed or plain): " + Quoted(line));
    PayloadRow row{std::string(fields[0]), std::string(fields[1]), fields[2] == "packed"};
    if (!row.packed && fields[2] != "plain")
        throw EPeError(where + ": the third field is packed or plain, not " + Quoted(fields[2]));
    if (const std::string fault = ResourceNameFault(row.resourceName); !fault.empty())
        throw EPeError(where + ": the resource name " + Quoted(row.resourceName) + " " + fault);
    if (const std::string fault = FileNameFault(row.fileName); !fault.empty())
        throw EPeError(where + ": the file name " + Quoted(row.fileName) + " " + fault);
    return row;
}

}  // namespace

std::string FileNameFault(std::string_view name) {
    if (name.empty()) return "is empty";
    if (name.size() > MaxFileNameLength) return "is longer than " + std::to_string(MaxFileNameLength) + " characters";
    if (name == "." || name == "..") return "names a folder, not a file";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '/') return "has a folder part";
        if (c == ':') return "has a drive or stream part";
        if (IsControlOrUndefined(byte)) return "holds a control character";
        if (std::string_view("<>\"|?*").find(c) != std::string_view::npos)
            return "holds a character Windows forbids in file names";
    }
    if (name.back() == '.' || name.back() == ' ') return "ends with a dot or a blank, which Windows drops";
    if (IsReservedDeviceName(name)) return "is the name of a Windows device";
    return "";
}

std::vector<PayloadRow> ParsePayloadTable(std::span<const std::uint8_t> bytes) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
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
                throw EPeError(where + ": " + Quoted(line) + " instead of the header \"" + PayloadTableHeader + "\"");
            continue;
        }
        if (rows.size() == MaxPayloadRows)
            throw EPeError("payload table: more than " + std::to_string(MaxPayloadRows) + " rows");
        PayloadRow row = ParseRow(line, where);
        // Resources are looked up ignoring the case of A-Z, files by a file system that ignores case.
        if (!resourceNames.insert(Windows1252UpperCase(row.resourceName)).second)
            throw EPeError(where + ": the resource " + Quoted(row.resourceName) + " has a row already");
        if (!fileNames.insert(Windows1252UpperCase(row.fileName)).second)
            throw EPeError(where + ": the file name " + Quoted(row.fileName) + " has a row already");
        rows.push_back(std::move(row));
    }
    if (lineNumber == 0) throw EPeError("payload table: empty, without the header \"" + std::string(PayloadTableHeader) + "\"");
    if (rows.empty()) throw EPeError("payload table: no rows");
    return rows;
}

std::vector<PayloadEntry> ReadPayload(const PeImage& image) {
    if (image.resources.empty()) throw EPeError("no resources, so no payload");
    const PeResource* table = FindResource(image, PayloadTableType, PayloadTableName);
    if (table == nullptr)
        throw EPeError(std::string("no payload table (resource ") + PayloadTableName + " of type RT_RCDATA)");
    std::vector<PayloadEntry> entries;
    for (PayloadRow& row : ParsePayloadTable(table->bytes)) {
        const PeResource* resource = FindResource(image, PayloadResourceType, Windows1252ToUtf8(row.resourceName));
        if (resource == nullptr)
            throw EPeError("the payload table names the resource " + Quoted(row.resourceName) + " (for " +
                           Quoted(row.fileName) + "), which the file does not carry");
        entries.push_back({std::move(row), resource});
    }
    return entries;
}

}  // namespace pe
