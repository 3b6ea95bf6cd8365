#pragma once
// The sample payload as the Wine tests expect to find it: the rows of the
// sample manifest and the FILE resources of a built program.

#include <map>
#include <string>
#include <vector>

namespace wine_test {

struct ManifestRow {
    std::string resource;  // "Test1"
    std::string file;      // "Quorvel.ex_"
};

// The rows of the manifest at `path`, in the order of extraction.
std::vector<ManifestRow> ReadManifest(const std::string& path);

// The FILE resources of `program` by their stored (upper-case) name, "TEST1", as bytes.
std::map<std::string, std::string> FileResources(const std::string& program);

// The stored name of a row's resource: "Test1" is stored as "TEST1".
std::string StoredName(const ManifestRow& row);

}  // namespace wine_test
