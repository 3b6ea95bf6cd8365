#pragma once
// The sources a manifest names, found and checked before anything is written:
// each must be a plain file (a link counts as its target, with the target's
// size) no larger than a row can hold, and the setup program's source a 32-bit
// Windows program, so that a payload that could only fail later, or on the
// user's machine, is refused here.

#include <cstdint>
#include <string>
#include <vector>

#include "release/manifest.h"

namespace hzl {

// The most bytes a row's source may have: a container states its unpacked size,
// and the build a resource's size, in a signed 32-bit field.
inline constexpr std::uint64_t MaxSourceBytes = 0x7FFFFFFF;

struct SourceFile {
    std::string path;         // the payload folder joined with the row's SOURCE
    std::uint64_t size = 0;   // as found now
    std::string identity;     // of the file itself, to tell it from the output
};

// The payload folder a manifest's sources are relative to: `payloadDir` made
// absolute against the current folder, else the manifest's own folder.
std::string PayloadFolder(const std::string& manifestPath, const std::string& payloadDir);

// One entry per row; every fault is added to manifest.faults as
// "MANIFEST:LINE: the source PATH reason".
std::vector<SourceFile> CheckSources(Manifest& manifest, const std::string& payloadFolder);

}  // namespace hzl
