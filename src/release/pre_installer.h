#pragma once
// A built pre-installer as hzl reads it: the program file (src/pe), read by
// ranges from the open file, and the rows of its payload table with their
// resources. The program writes each row's resource under the row's file name
// into its staging folder and then expands "Setup.ex_" into "Setup.exe"; list,
// extract and test follow the same rules and take the same verdict on a file.

#include <optional>
#include <string>
#include <vector>

#include "pe/payload_table.h"
#include "pe/pe_image.h"
#include "pe/table_place.h"

namespace hzl {

inline constexpr const char* SetupContainerName = "Setup.ex_";
inline constexpr const char* SetupProgramName = "Setup.exe";

struct PreInstaller {
    pe::PeImage image;
    std::vector<pe::PayloadEntry> payload;  // points into `image`
    const pe::PayloadEntry* setup;          // the row of Setup.ex_, inside `payload`
    // The program's own table, the same rows with their digests; none in a
    // program built before the table was data in it.
    std::optional<pe::PlacedTable> ownTable;
};

// True when the file starts with "MZ", as every program file does and no
// container ("!HZL") can.
bool IsProgramFile(const std::string& path);

// Reads the pre-installer at `path` and decides whether it is sound, the one
// verdict for every command: a PE file whose payload table is well formed, names
// only resources the file carries, has a row Setup.ex_ and no row for the
// Setup.exe that row expands to, and says what the program's own table says. Raises EHzlError or pe::EPeError with the
// reason (not a PE file, truncated, no payload table, ...).
PreInstaller LoadPreInstaller(const std::string& path);

// "row RESOURCE (FILE-NAME)", as reports name a row.
std::string RowName(const pe::PayloadRow& row);

// The row the program expands: its file name is "Setup.ex_", compared as
// Windows compares file names.
bool IsSetupRow(const pe::PayloadRow& row);

// The rows whose bytes are containers to check: the packed ones and the setup
// row, which the program expands whatever the table calls it.
bool IsContainerRow(const pe::PayloadRow& row);

}  // namespace hzl
