#pragma once
// A folder of the test's own under the system's temporary folder, removed with
// everything in it at the end, and the few file operations the tests need in it.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace hzl_test {

using Bytes = std::vector<std::uint8_t>;

class TempFolder {
public:
    TempFolder();
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The folder itself for an empty name, else `name` inside it.
    std::string PathOf(const std::string& name = "") const;
    void Write(const std::string& name, const Bytes& content) const;
    // The file's bytes, or nothing when it cannot be read.
    std::optional<Bytes> Read(const std::string& name) const;
    bool Exists(const std::string& name) const;
    // The names one level below `subfolder`, to see what a run left behind.
    std::set<std::string> Listing(const std::string& subfolder = "") const;

private:
    std::filesystem::path root_;
};

}  // namespace hzl_test
