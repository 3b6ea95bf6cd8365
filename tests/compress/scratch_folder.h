#pragma once
// A temporary folder of the test's own, removed with everything in it at the end.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace test_support {

using Bytes = std::vector<std::uint8_t>;

class ScratchFolder {
public:
    ScratchFolder();
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // The path of `name` inside the folder, as an 8-bit text.
    std::string PathOf(const std::string& name) const;
    void WriteFile(const std::string& name, const Bytes& content) const;
    // The file's bytes, or nothing when there is no such file.
    std::optional<Bytes> ReadFile(const std::string& name) const;

private:
    std::filesystem::path root_;
};

}  // namespace test_support
