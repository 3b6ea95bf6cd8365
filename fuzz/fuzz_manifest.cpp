// Any bytes as a payload manifest: each input gets a verdict (rows, or faults
// naming MANIFEST:LINE), never a crash. What is accepted must hold, checked here
// apart from the parser's own rules: a product name of the product rule and a
// company; at least one row and a packed "Setup.ex_" row; every resource name a letter followed by letters, digits and
// underscores; every file name one Windows can create in a folder, in
// Windows-1252; no two rows with the same resource or file name ignoring case;
// and a refusal keeps no rows.
//
// Seeds (corpus/manifest): the sample manifest, the same in UTF-16 with a mark,
// with CR LF, and with a NUL byte; a manifest with quoted names and a company.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <set>
#include <span>
#include <string>

#include "pe/file_names.h"
#include "pe/text_encoding.h"
#include "release/manifest.h"

namespace {

void Require(bool condition) {
    if (!condition) std::abort();
}

bool IsResourceName(const std::string& name) {
    if (name.empty() || !((name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z'))) return false;
    for (const char c : name)
        if (!((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const hzl::Manifest manifest = hzl::ParseManifest(std::span(data, size), "m");
    if (manifest.Refused()) {
        Require(manifest.rows.empty());
        for (const std::string& fault : manifest.faults) Require(fault.starts_with("m:"));
        return 0;
    }
    Require(!manifest.rows.empty());
    Require(hzl::ProductNameFault(manifest.productName).empty());
    Require(!manifest.companyName.empty());
    std::set<std::string> resources, files;
    bool setup = false;
    for (const hzl::ManifestRow& row : manifest.rows) {
        Require(IsResourceName(row.resourceName));
        Require(pe::FileNameFault(row.ansiFileName).empty());
        Require(pe::Windows1252ToUtf8(row.ansiFileName) == row.fileName);
        Require(!row.source.empty());
        std::string upper = row.resourceName;
        for (char& c : upper)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        Require(resources.insert(upper).second);
        Require(files.insert(pe::Windows1252UpperCase(row.ansiFileName)).second);
        setup = setup || (pe::Windows1252UpperCase(row.ansiFileName) == "SETUP.EX_" && row.packed);
    }
    Require(setup);
    return 0;
}
