#pragma once
// The summary `hzl build` prints: one line per row (resource, file name, packed
// or plain, the source's size, the container's size and the ratio of the two),
// then the stub's share, the whole file, whether it is signed, and where it went.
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

std::string SummaryText(const std::vector<SummaryRow>& rows, const std::string& outputPath, std::uint64_t fileSize,
                        bool isSigned);

}  // namespace hzl
