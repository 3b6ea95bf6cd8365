#pragma once
// The payload manifest: the product's name and the rows its pre-installer
// carries, one per line, in the order it writes them into its staging folder.
//
//   product NAME                            (before the rows; required)
//   company NAME                            (before the rows; default: the product's name)
//   RESOURCE  FILE-NAME  STORED  SOURCE
//
// Fields are separated by blanks (spaces or tabs); a field written in double
// quotes ("Read Me.txt") may hold blanks, and no double quote. Blank lines and
// lines starting with # are ignored. The text is UTF-8 (a byte-order mark is
// skipped) or UTF-16 with its byte-order mark, as Windows editors and shells
// write it; lines end in LF or CR LF.
//
// ParseManifest is the one reader of this format. It refuses every row that
// could not be carried faithfully: a resource name that is not a letter followed
// by letters, digits or underscores, or that a resource script would misread
// (a keyword of the resource compiler, a name its preprocessor defines); a file
// name that Windows cannot create in a folder or that the ANSI code page
// (Windows-1252) cannot spell; a second row "Setup.exe", which the program writes
// itself; names used twice (compared as Windows compares them); and a manifest
// without the setup program, the packed row "Setup.ex_". A byte that cannot be in
// a manifest (NUL, other control characters, text that is not UTF-8) stops the
// reading at once. Every fault reads "MANIFEST:LINE: reason".

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pe/table_place.h"

namespace hzl {

inline constexpr std::uint64_t MaxManifestSize = 4u << 20;
inline constexpr std::size_t MaxProductNameLength = 32;
inline constexpr std::size_t MaxCompanyNameLength = 64;

struct ManifestRow {
    std::string resourceName;  // as written ("Test1"); ASCII
    std::string fileName;      // UTF-8, as written
    std::string ansiFileName;  // the same name in Windows-1252, as the program spells it
    bool packed = false;
    std::string source;        // as written, relative to the payload folder
    unsigned line = 0;
};

struct Manifest {
    std::string path;         // as named in messages
    std::string productName;  // ASCII: the staging folder's "Inst-" part, the mutex, the version strings
    std::string companyName;  // printable ASCII; the product's name unless the manifest names one
    std::vector<ManifestRow> rows;
    std::vector<std::string> faults;  // "MANIFEST:LINE: reason", in the order of the lines

    bool Refused() const { return !faults.empty(); }
};

// Reads the manifest's bytes; `path` names it in the faults.
Manifest ParseManifest(std::span<const std::uint8_t> bytes, const std::string& path);

// Reads the manifest file at `path` (at most MaxManifestSize bytes); a file that
// cannot be read is a fault "MANIFEST: reason".
Manifest ReadManifest(const std::string& path);

// Why `name` cannot name a product (empty when it can): it must be 1 to
// MaxProductNameLength characters of A-Z, a-z, 0-9, blank and - _ . + ( ),
// start with a letter or digit and end with neither a blank nor a dot, so that
// "Inst-NAME" is a folder name and "PreInstaller-NAME" a kernel object's name on
// every Windows and in every ANSI code page.
std::string ProductNameFault(std::string_view name);

// The table the manifest gives the program (pe::EncodeTable writes it).
pe::PlacedTable PlacedTableOf(const Manifest& manifest);

// "MANIFEST:LINE: " for messages about a row.
std::string RowPlace(const Manifest& manifest, const ManifestRow& row);

}  // namespace hzl
