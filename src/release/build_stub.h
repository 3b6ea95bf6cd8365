#pragma once
// The stub `hzl build` starts from: the pre-installer without its payload, with
// its compiled table of rows and the PAYLOADTABLE resource that states them for
// tools. Also the stub's resources taken out for the new image, and the check
// that a setup program is a Windows program (its headers, read by range).

#include <cstdint>
#include <string>
#include <vector>

#include "pe/payload_table.h"
#include "pe/pe_image.h"
#include "release/manifest.h"

namespace hzl {

inline constexpr const char* StubFileName = "preinstall-stub.exe";

struct Stub {
    std::string path;
    pe::PeImage image;
    std::vector<pe::PayloadRow> table;  // from its PAYLOADTABLE resource
};

// preinstall-stub.exe in hzl's own folder, else ../share/hzl/preinstall-stub.exe
// from there (the installed layout); the first of them that exists, else the first.
std::string DefaultStubPath();

// Reads the stub; EHzlError "STUB: reason" when it is no 32-bit program or has no
// payload table.
Stub LoadStub(const std::string& path);

// The bytes of one of the image's resources.
std::vector<std::uint8_t> ResourceBytes(const pe::PeImage& image, const pe::PeResource& resource);

// Why the manifest cannot be built on this stub: the first row that differs from
// the stub's table, with a hint; empty when the rows are the stub's.
std::string TableMismatch(const Manifest& manifest, const Stub& stub);

// The stub at `path`, for building the manifest on: EHzlError "the stub STUB:
// reason" when it cannot be read as one, or the first row that differs
// (TableMismatch) when its table is not the manifest's.
Stub LoadStubFor(const Manifest& manifest, const std::string& path);

// Why the file at `path` is not a 32-bit Windows program (an i386 PE image that
// is an executable, not a DLL); empty when it is one.
std::string ProgramFault(const std::string& path);

}  // namespace hzl
