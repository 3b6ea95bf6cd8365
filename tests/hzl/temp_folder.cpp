/*
 * Creates a uniquely named folder on construction, resolves the names given to it against that
 * folder, and removes the whole tree on destruction. The path stays fixed in between, which is why
 * the file operations can be const. A failed write raises an error, while a failed read comes back
 * as an empty optional.
 */
#include "temp_folder.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

#include "sample_data.h"

namespace hzl_test {

TempFolder::TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "hzl-test-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string, and pattern holds
    // the real folder name afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a folder from " + pattern);
    root_ = pattern;
}

TempFolder::~TempFolder() {
    std::error_code ignored;  // a folder left in the temporary folder harms no later test
    std::filesystem::remove_all(root_, ignored);
}

std::string TempFolder::PathOf(const std::string& name) const { return name.empty() ? root_.string() : (root_ / name).string(); }

void TempFolder::Write(const std::string& name, const Bytes& content) const {
    std::FILE* const file = std::fopen(PathOf(name).c_str(), "wb");
    const bool written = file != nullptr && std::fwrite(content.data(), 1, content.size(), file) == content.size();
    // Closing flushes what is still buffered, so a full disk may show up only here.
    if (file != nullptr && std::fclose(file) != 0) throw std::runtime_error("cannot close " + PathOf(name));
    if (!written) throw std::runtime_error("cannot write " + PathOf(name));
}

std::optional<Bytes> TempFolder::Read(const std::string& name) const {
    try {
        return FileBytes(PathOf(name));
    } catch (const std::runtime_error&) {
        return std::nullopt;
    }
}

bool TempFolder::Exists(const std::string& name) const { return std::filesystem::exists(PathOf(name)); }

std::set<std::string> TempFolder::Listing(const std::string& subfolder) const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(PathOf(subfolder)))
        names.insert(entry.path().filename().string());
    return names;
}

}  // namespace hzl_test
