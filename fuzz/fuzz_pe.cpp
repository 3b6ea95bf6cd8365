// Any bytes through the PE reader and the payload table parser: each input gets
// a verdict (an image, or EPeError saying what is wrong), never a crash or a read
// outside the input. Inputs that start with "MZ" are read as program files,
// with their version information, checksum and payload; others as the text of a
// payload table. What is accepted must hold: every resource's bytes lie inside
// the file, and every file name the table yields is one it would accept alone.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pe/payload_table.h"
#include "pe/pe_error.h"
#include "pe/pe_image.h"
#include "pe/version_info.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

void CheckRows(const std::vector<pe::PayloadRow>& rows) {
    for (const pe::PayloadRow& row : rows) Require(pe::FileNameFault(row.fileName).empty());
}

void ReadProgramFile(const std::uint8_t* data, std::size_t size) {
    const pe::PeImage image = pe::ParsePeImage(std::vector<std::uint8_t>(data, data + size));
    const std::uint8_t* const begin = image.fileBytes->data();
    const std::uint8_t* const end = begin + image.fileBytes->size();
    for (const pe::PeResource& resource : image.resources)
        Require(resource.bytes.empty() || (resource.bytes.data() >= begin && resource.bytes.data() <= end &&
                                           resource.bytes.size() <= static_cast<std::size_t>(end - resource.bytes.data())));
    (void)pe::ComputeCheckSum(image);
    try {
        pe::VersionInfo info;
        (void)pe::ReadVersionInfo(image, info);
    } catch (const pe::EPeError&) {
    }
    std::vector<pe::PayloadRow> rows;
    for (const pe::PayloadEntry& entry : pe::ReadPayload(image)) {
        Require(entry.resource != nullptr);
        rows.push_back(entry.row);
    }
    CheckRows(rows);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    try {
        if (size >= 2 && data[0] == 'M' && data[1] == 'Z')
            ReadProgramFile(data, size);
        else
            CheckRows(pe::ParsePayloadTable({data, size}));
    } catch (const pe::EPeError&) {
    }
    return 0;
}
