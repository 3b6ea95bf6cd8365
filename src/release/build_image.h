#pragma once
// Writes the pre-installer: the stub's bytes with the product's payload table in
// its place and the new resource section, the resources' data streamed from files or taken from memory in bounded blocks, and
// the checksum filled in last, into a staged output (left closed, not committed).

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "pe/resource_writer.h"
#include "release/build_stub.h"
#include "system/staged_output.h"

namespace hzl {

struct ResourceData {
    pe::ResourceToWrite entry;        // entry.size: the bytes it holds
    std::vector<std::uint8_t> bytes;  // the data, when `file` is empty
    std::string file;                 // else the file whose bytes are the data
    std::uint32_t digest = 0;         // and their CRC-32, as the payload table records it
};

// Writes the image into `staged`'s temporary file, `table` (the place's bytes,
// pe::EncodeTable) over the stub's place. Raises EHzlError (a file whose size or
// digest changed since it was measured among them) or pe::EPeError.
void WriteImage(const Stub& stub, std::span<const std::uint8_t> table, const std::vector<ResourceData>& resources,
                StagedOutput& staged);

}  // namespace hzl
