#include "stub_report.h"

#include <cstdio>

#include "pe/payload_table.h"
#include "pe/pe_image.h"
#include "pe/table_place.h"
#include "release/pre_installer.h"
#include "system/host_system.h"

namespace hzl {

bool ReportStub(const std::string& path) {
    if (!IsProgramFile(path)) return false;
    const pe::PeImage image = pe::ReadPeImage(path);
    // A built pre-installer states its payload for the tools as well.
    if (!pe::HasTablePlace(image) || pe::FindResource(image, pe::PayloadTableType, pe::PayloadTableName) != nullptr)
        return false;
    const pe::PlacedTable table = pe::ReadPlacedTable(image);
    std::printf("%s: a pre-installer stub, which hzl build makes pre-installers from\n", path.c_str());
    if (table.rows.empty()) {
        std::printf("  Payload table: empty\n");
        return true;
    }
    std::printf("  Payload table: product %s, %zu rows\n", SystemFileName(table.productName).c_str(), table.rows.size());
    for (const pe::PlacedRow& row : table.rows)
        std::printf("  %s  %s\n", SystemFileName(row.resourceName).c_str(), SystemFileName(row.fileName).c_str());
    return true;
}

}  // namespace hzl
