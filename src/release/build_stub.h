#pragma once
// The stub `hzl build` starts from: the pre-installer without its payload, with
// the place of its payload table (empty in the shipped stub), which the build
// writes a product's table into. Also the stub's resources taken out for the new
// image, and the check that a setup program is a Windows program (its headers,
// read by range).

#include <cstdint>
#include <string>
#include <vector>

#include "pe/pe_image.h"
#include "pe/payload_table.h"
#include "pe/table_place.h"
#include "release/manifest.h"

namespace hzl {

inline constexpr const char* StubFileName = "preinstall-stub.exe";

struct Stub {
    std::string path;
    pe::PeImage image;
    pe::TablePlace place;
    pe::PlacedTable table;  // the table in its place
};

// preinstall-stub.exe in hzl's own folder, else ../share/hzl/preinstall-stub.exe
// from there (the installed layout); the first of them that exists, else the first.
std::string DefaultStubPath();

// Reads the stub; EHzlError "STUB: reason" when it is no 32-bit program or has no
// place for a payload table, or a damaged one.
Stub LoadStub(const std::string& path);

// The bytes of one of the image's resources.
std::vector<std::uint8_t> ResourceBytes(const pe::PeImage& image, const pe::PeResource& resource);

// The manifest's rows as the tools read them (the PAYLOADTABLE resource).
std::vector<pe::PayloadRow> PayloadRowsOf(const Manifest& manifest);

// Why the file at `path` is not a 32-bit Windows program (an i386 PE image that
// is an executable, not a DLL); empty when it is one.
std::string ProgramFault(const std::string& path);

}  // namespace hzl
