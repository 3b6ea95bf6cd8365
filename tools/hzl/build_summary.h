#pragma once
// The summary `hzl build` prints: one line per row (resource, file name, packed
// or plain, the source's size, the container's size and the ratio of the two),
// then the stub's file and the written file with their sizes, the line about its
// signature ("signed: no", or signing.h's SigningSummary), and where it went.
// Columns widen to the longest entry, counted in characters.

#include <cstdint>
#include <string>
#include <vector>

namespace hzl {

struct SummaryRow {
    std::string resource;
    std::string fileName;  // UTF-8
    bool packed = false;
    std::uint64_t sourceSize = 0;
    std::uint64_t storedSize = 0;  // what the program carries for the row
};

struct SummaryFile {
    std::string path;
    std::uint64_t size = 0;  // the file's size in bytes
};

std::string SummaryText(const std::vector<SummaryRow>& rows, const SummaryFile& stub, const SummaryFile& output,
                        const std::string& signedLine);

}  // namespace hzl
