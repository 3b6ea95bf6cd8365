#include "build_summary.h"

#include <algorithm>
#include <cstdio>

namespace hzl {
namespace {

// Counts the UTF-8 bytes that are not continuation bytes (binary 10xxxxxx). An e with an acute
// accent is C3 A9: C3 counts, A9 does not, which gives 1.
std::size_t Characters(const std::string& text) {
    return static_cast<std::size_t>(std::count_if(text.begin(), text.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

std::string Left(const std::string& text, std::size_t width) {
    const std::size_t length = Characters(text);
    // The comparison comes before the subtraction because the sizes are unsigned; a text that is
    // too long is kept whole.
    return text + std::string(length < width ? width - length : 0, ' ');
}

// Counts bytes, which is enough for the ASCII figures and headings passed to it.
std::string Right(const std::string& text, std::size_t width) {
    return std::string(text.size() < width ? width - text.size() : 0, ' ') + text;
}

std::string BaseName(const std::string& path) {
    const std::size_t separator = path.find_last_of("/\\");
    return separator == std::string::npos ? path : path.substr(separator + 1);
}

}  // namespace

std::string SummaryText(const std::vector<SummaryRow>& rows, const SummaryFile& stub, const SummaryFile& output,
                        const std::string& signedLine) {
    std::size_t resourceWidth = 10, fileWidth = 20;
    for (const SummaryRow& row : rows) {
        resourceWidth = std::max(resourceWidth, Characters(row.resource));
        fileWidth = std::max(fileWidth, Characters(row.fileName));
    }
    const auto line = [&](const std::string& resource, const std::string& file, const std::string& stored,
                          const std::string& size, const std::string& container, const std::string& ratio) {
        return Left(resource, resourceWidth) + " " + Left(file, fileWidth) + " " + Left(stored, 6) + " " +
               Right(size, 12) + " " + Right(container, 12) + " " + Right(ratio, 7) + "\n";
    };
    std::string text = "\n" + line("RESOURCE", "FILE", "STORED", "SIZE", "CONTAINER", "RATIO");
    for (const SummaryRow& row : rows) {
        std::string ratio = "-";
        if (row.packed && row.sourceSize > 0) {
            char percent[32];
            std::snprintf(percent, sizeof percent, "%.1f%%", 100.0 * static_cast<double>(row.storedSize) /
                                                                 static_cast<double>(row.sourceSize));
            ratio = percent;
        }
        text += line(row.resource, row.fileName, row.packed ? "packed" : "plain", std::to_string(row.sourceSize),
                     row.packed ? std::to_string(row.storedSize) : "-", ratio);
    }
    const std::size_t labelWidth = resourceWidth + fileWidth + 6 + 3;  // as the columns and their blanks
    text += Left("stub " + BaseName(stub.path), labelWidth) + " " + Right(std::to_string(stub.size), 12) + "\n";
    text += Left("total " + BaseName(output.path), labelWidth) + " " + Right(std::to_string(output.size), 12) + "\n";
    text += signedLine + "\n";
    text += "written: " + output.path + "\n";
    return text;
}

}  // namespace hzl
