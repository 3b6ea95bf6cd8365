// Any bytes through the PE reader and the payload table parsers: each input gets
// a verdict (an image, or EPeError saying what is wrong), never a crash or a read
// outside the input. Inputs that start with "MZ" are read as program files,
// with their version information, checksum and payload; those that start with
// "HZPT" as the place of the program's own table, cut or filled with zeros to
// the place's size and sealed with its digest, so that the checks behind the
// digest are reached; others as the text of a payload table. What is accepted must hold, checked here independently of the
// reader's own code: every resource's bytes lie inside the section that holds
// the resource table, and every file name the table yields is a plain name
// Windows can create in a folder.
//
// Seeds (corpus/pe): a 4.5 KB program linked by mingw-w64 with a version
// resource, a payload table and two FILE resources, and the same cut short;
// three files from tests/hzl/pe_builder (a minimal pre-installer, the same with
// a type directory pointing back at the root, and with one pointing past the
// end); the text of a payload table; the places of the sample program's table
// and of the stub's empty one.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "pe/payload_table.h"
#include "pe/pe_error.h"
#include "pe/pe_image.h"
#include "pe/version_info.h"
#include "preinstall/payload_table.h"
#include "preinstall/preinstall_error.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

std::string Upper(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// A name with no folder, drive or stream part, no control or forbidden
// character, no trailing dot or blank, and no device name before its first dot.
bool IsPlainFileName(std::string_view name) {
    if (name.empty() || name.size() > 255 || name.back() == '.' || name.back() == ' ') return false;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F || std::string_view("\\/:<>\"|?*").find(c) != std::string_view::npos)
            return false;
    }
    std::string stem = Upper(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    static const std::set<std::string> devices = [] {
        std::set<std::string> names = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"};
        for (const char* port : {"COM", "LPT"})
            for (const char digit : std::string("0123456789\xB9\xB2\xB3")) names.insert(port + std::string(1, digit));
        return names;
    }();
    return devices.count(stem) == 0;
}

void CheckRows(const std::vector<pe::PayloadRow>& rows) {
    for (const pe::PayloadRow& row : rows) Require(IsPlainFileName(row.fileName));
}

// A table the program accepts gives names that end inside the place and file
// names without a folder part.
void ReadTablePlace(const std::uint8_t* data, std::size_t size) {
    namespace layout = preinstall::table;
    std::vector<std::uint8_t> place(data, data + std::min<std::size_t>(size, layout::PlaceSize));
    place.resize(layout::PlaceSize, 0);
    const std::uint32_t digest = preinstall::TableDigest(place);
    for (std::uint32_t i = 0; i < 4; ++i) place[layout::TableDigestAt + i] = static_cast<std::uint8_t>(digest >> 8 * i);
    const preinstall::PayloadTable table(place);
    const std::uint8_t* const end = place.data() + place.size();
    const auto inPlace = [&](const char* name) {
        const auto* at = reinterpret_cast<const std::uint8_t*>(name);
        Require(at >= place.data() + layout::HeaderSize && at < end);
        Require(std::find(at, end, std::uint8_t{0}) != end);
        Require(*at != 0);
    };
    Require(layout::HeaderSize + table.RowCount() * layout::RowSize <= layout::PlaceSize);
    if (table.RowCount() > 0) inPlace(table.ProductName());
    for (std::uint32_t i = 0; i < table.RowCount(); ++i) {
        inPlace(table.Row(i).ResourceName);
        inPlace(table.Row(i).FileName);
        Require(std::string_view(table.Row(i).FileName).find_first_of("\\/:") == std::string_view::npos);
    }
}

// The section whose file data holds the resource table, found from the
// section table as the loader would.
const pe::Section* ResourceSection(const pe::PeImage& image) {
    for (const pe::Section& section : image.sections)
        if (image.resourceTable.address >= section.virtualAddress &&
            image.resourceTable.address - section.virtualAddress < section.rawSize)
            return &section;
    return nullptr;
}

void CheckResources(const pe::PeImage& image) {
    if (image.resources.empty()) return;
    const pe::Section* section = ResourceSection(image);
    Require(section != nullptr);
    const std::uint64_t begin = section->rawOffset, end = begin + section->rawSize;
    Require(end <= image.fileSize);
    for (const pe::PeResource& resource : image.resources)
        Require(resource.fileOffset >= begin && resource.fileOffset <= end && resource.size <= end - resource.fileOffset);
}

void ReadProgramFile(const std::uint8_t* data, std::size_t size) {
    const pe::PeImage image = pe::ParsePeImage(std::vector<std::uint8_t>(data, data + size));
    Require(image.fileSize == size);
    CheckResources(image);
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
        else if (size >= 4 && std::string_view(reinterpret_cast<const char*>(data), 4) == "HZPT")
            ReadTablePlace(data, size);
        else
            CheckRows(pe::ParsePayloadTable({data, size}));
    } catch (const pe::EPeError&) {
    } catch (const preinstall::EPreInstallError&) {
    }
    return 0;
}
