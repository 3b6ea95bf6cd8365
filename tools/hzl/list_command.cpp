// hzl list: what a built pre-installer carries (of a stub: that it is one, and
// its payload table, stub_report.h). For each file: the product and
// version from its version information, whether it carries an Authenticode
// signature and whether that still matches the file (signature_stream.h), then one line per row of its payload table in the order of
// extraction: resource, file name, packed or plain, stored size, and for the
// containers their unpacked size and the ratio of stored to unpacked size. A row
// whose stored bytes are not those the program's table records is reported
// after the listing, and the file fails.

#include <algorithm>
#include <cinttypes>
#include <cstdio>

#include "commands.h"
#include "file_report.h"
#include "pe/display_text.h"
#include "pe/pe_error.h"
#include "pe/version_info.h"
#include "release/container_header.h"
#include "release/pre_installer.h"
#include "release/row_digests.h"
#include "signature_report.h"
#include "stub_report.h"
#include "system/host_system.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

using Row = std::vector<std::string>;

// Damaged version information becomes part of the text instead of an exception, so the payload of
// such a file is still listed.
std::string ProductText(const pe::PeImage& image) {
    pe::VersionInfo info;
    try {
        if (!pe::ReadVersionInfo(image, info)) return "unknown (no version information)";
    } catch (const pe::EPeError& failure) {
        return "unknown (" + failure.Message() + ")";
    }
    std::string version = info.productVersion;
    if (version.empty() && info.hasFixedInfo) {
        for (const std::uint16_t number : info.productNumbers) {
            if (!version.empty()) version += '.';
            version += std::to_string(number);
        }
    }
    const std::string name = info.productName.empty() ? "(no product name)" : pe::ShownUtf8(info.productName);
    return name + ", version " + (version.empty() ? "(none)" : pe::ShownUtf8(version));
}

// Tells that a certificate table is present and how large it is, not whether the signature holds.
std::string SignatureText(const pe::PeImage& image) {
    if (!image.IsSigned()) return "none";
    return "Authenticode certificate table of " + std::to_string(image.certificateTable.size) + " bytes";
}

std::string Percent(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", value);
    return text;
}

// Builds the six cells in the column order of the heading in ListFile. The last two stay empty for
// rows that are not containers.
Row PayloadLine(const pe::PeImage& image, const pe::PayloadEntry& entry) {
    const std::uint32_t size = entry.resource->size;
    Row line = {SystemFileName(entry.row.resourceName), SystemFileName(entry.row.fileName),
                entry.row.packed ? "packed" : "plain", std::to_string(size), "", ""};
    if (!IsContainerRow(entry.row)) return line;
    try {
        // Only the start of the resource is read, which is enough for the header; the stream is
        // not unpacked.
        const std::int32_t unpacked = ParseContainerHeader(ReadResourceStart(image, *entry.resource));
        line[4] = std::to_string(unpacked);
        // 300 stored bytes for 1200 unpacked give "25.0%". An unpacked size of zero has no ratio
        // and must not reach the division.
        line[5] = unpacked > 0 ? Percent(100.0 * static_cast<double>(size) / unpacked) : "-";
    } catch (const EHzlError& failure) {
        // A bad header costs the row only its ratio: the reason stands in the unpacked column and
        // the listing goes on.
        line[4] = failure.Message();
    }
    return line;
}

// Left-aligned text columns, right-aligned numbers; no trailing blanks.
void PrintTable(const std::vector<Row>& lines) {
    // One flag per column, which also sets the number of widths, so a line may hold at most six
    // cells.
    const std::vector<bool> numeric = {false, false, false, true, true, true};
    std::vector<std::size_t> widths(numeric.size(), 0);
    // Two passes are needed because the first line can be padded only when the longest cell of
    // each column is known.
    for (const Row& line : lines)
        for (std::size_t column = 0; column < line.size(); ++column)
            widths[column] = std::max(widths[column], line[column].size());
    for (const Row& line : lines) {
        std::string text;
        for (std::size_t column = 0; column < line.size(); ++column) {
            // In a column of width 8, "1200" gets four blanks, before it when numeric and after it
            // otherwise.
            const std::size_t padding = widths[column] - line[column].size();
            text += "  ";
            if (numeric[column]) text.append(padding, ' ');
            text += line[column];
            if (!numeric[column]) text.append(padding, ' ');
        }
        while (text.back() == ' ') text.pop_back();
        std::puts(text.c_str());
    }
}

void ListFile(const std::string& path) {
    if (ReportStub(path)) return;
    const PreInstaller preInstaller = LoadPreInstaller(path);
    std::uint64_t total = 0;
    std::vector<Row> lines = {{"Resource", "File name", "Stored", "Size", "Unpacked", "Ratio"}};
    for (const pe::PayloadEntry& entry : preInstaller.payload) {
        lines.push_back(PayloadLine(preInstaller.image, entry));
        total += entry.resource->size;
    }
    std::printf("%s\n  Product:   %s\n  Signature: %s\n", path.c_str(), ProductText(preInstaller.image).c_str(),
                SignatureText(preInstaller.image).c_str());
    if (preInstaller.image.IsSigned()) {
        const SignatureCheck check = CheckImageSignature(preInstaller.image);
        std::printf("             %s\n", VerdictText(check).c_str());
        for (const std::string& line : SignatureDetails(check)) std::printf("             %s\n", line.c_str());
    }
    PrintTable(lines);
    std::printf("  %zu rows, %" PRIu64 " bytes of payload in a file of %" PRIu64 " bytes\n",
                preInstaller.payload.size(), total, preInstaller.image.fileSize);
    std::fflush(stdout);  // the listing before the report of a damaged row
    CheckStoredBytes(preInstaller, path);
}

}  // namespace

int RunList(const Options& options) { return ForEachFile(options.files, ListFile); }

}  // namespace hzl
