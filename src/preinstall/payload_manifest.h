#pragma once
// The embedded payload: for each resource of type "FILE", the name of the file it
// becomes in the staging folder, in the order of extraction.
//
// The rows are generated from the build's payload manifest (resources/), the one
// place where a payload is described.

#include <span>

namespace preinstall {

struct PayloadRow {
    const char* ResourceName;  // "Test" and the row number
    const char* FileName;      // without any folder part
};

extern const std::span<const PayloadRow> PayloadManifest;

}  // namespace preinstall
