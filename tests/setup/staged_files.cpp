/*
 * Converts between text and bytes and prepares the two folders that install tests run on.
 */
#include "staged_files.h"

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>

namespace setup_test {

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string TextOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

bool CreatePosixFolder(const std::string& path) {
    // mkdir makes no parents, so a missing parent gives false; an existing path counts as success.
    return ::mkdir(path.c_str(), 0777) == 0 || errno == EEXIST;
}

StagedFolders::StagedFolders() {
    std::filesystem::create_directory(scratch_.PathOf("stage"));
    std::filesystem::create_directory(scratch_.PathOf("local"));
}

}  // namespace setup_test
