#include "sample_payload.h"

#include <cctype>
#include <fstream>
#include <sstream>

#include "pe/pe_image.h"

namespace wine_test {

std::vector<ManifestRow> ReadManifest(const std::string& path) {
    std::ifstream manifest(path);
    std::vector<ManifestRow> rows;
    for (std::string line; std::getline(manifest, line);) {
        std::istringstream fields(line);
        ManifestRow row;
        if (line.empty() || line[0] == '#' || !(fields >> row.resource >> row.file)) continue;
        if (row.resource == "product" || row.resource == "company") continue;
        rows.push_back(row);
    }
    return rows;
}

std::map<std::string, std::string> FileResources(const std::string& program) {
    std::map<std::string, std::string> resources;
    const pe::PeImage image = pe::ReadPeImage(program);
    for (const auto& resource : image.resources) {
        if (resource.type != "FILE") continue;
        const std::vector<std::uint8_t> bytes = pe::ReadBytes(image, resource.fileOffset, resource.size);
        // A later resource of the same name replaces the earlier bytes.
        resources[resource.name].assign(bytes.begin(), bytes.end());
    }
    return resources;
}

std::string StoredName(const ManifestRow& row) {
    std::string name = row.resource;
    // toupper is undefined for negative char values, hence the unsigned cast.
    for (char& c : name) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return name;
}

}  // namespace wine_test
