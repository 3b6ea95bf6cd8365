#pragma once
// Small PE32 program files built in memory for the tests: the headers and one
// section ".rsrc" holding a resource tree, so that tests can hand hzl a file
// that is exactly as damaged or as hostile as they need. No code, no imports.

#include <cstdint>
#include <string>
#include <vector>

namespace hzl_test {

using Bytes = std::vector<std::uint8_t>;

struct BuiltResource {
    std::string type;  // "#10" for a numbered type, else a name
    std::string name;  // likewise
    std::uint16_t language;
    Bytes bytes;
};

struct BuiltPe {
    Bytes bytes;
    std::uint32_t resourceTableOffset;  // file offset of the root resource directory
};

// A PE32 GUI program file carrying `resources`, in the order given except that
// named entries come before numbered ones, as the format wants.
BuiltPe BuildPe(const std::vector<BuiltResource>& resources);

// The payload table resource ("HZL-PAYLOAD 1" and one line per row) of `text`.
BuiltResource PayloadTableResource(const std::string& rows);

void PutU32(Bytes& bytes, std::uint32_t offset, std::uint32_t value);

}  // namespace hzl_test
