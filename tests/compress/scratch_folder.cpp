/*
 * Makes a uniquely named folder under the system's temporary folder and reads and writes whole
 * files in it by name.
 */
#include "scratch_folder.h"

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

namespace test_support {

ScratchFolder::ScratchFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "scratch-XXXXXX").string();
    // mkdtemp replaces the X's in place, so the text must be writable and holds the real path
    // afterwards.
    if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create a folder from " + pattern);
    root_ = pattern;
}

ScratchFolder::~ScratchFolder() {
    std::error_code ignored;  // a folder left behind in the temporary folder harms no later test
    // The overload taking an error code reports failures without throwing, which a destructor must
    // not do.
    std::filesystem::remove_all(root_, ignored);
}

std::string ScratchFolder::PathOf(const std::string& name) const { return (root_ / name).string(); }

void ScratchFolder::WriteFile(const std::string& name, const Bytes& content) const {
    std::ofstream out(root_ / name, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    // A failed open also sets the stream's fail state, so one check covers both steps.
    if (!out) throw std::runtime_error("cannot write " + PathOf(name));
}

std::optional<Bytes> ScratchFolder::ReadFile(const std::string& name) const {
    std::ifstream in(root_ / name, std::ios::binary);
    if (!in) return std::nullopt;
    // An empty file gives empty Bytes, not nullopt.
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

}  // namespace test_support
