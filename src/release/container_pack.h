#pragma once
// Packs one file into a container: the 8-byte header followed by the stream of
// lzh::LZHPack, written as a staged output (system/staged_output.h). The
// unpacked size is taken from the file's size before the work and checked
// against the count the encoder read, so a file that changes meanwhile fails
// instead of yielding a container with a wrong size. The bytes the encoder
// reads are hashed as it reads them, so that a caller who chose the container
// by the input's digest can have the packed bytes checked against it.

#include <string>

#include "system/file_source.h"

namespace hzl {

// Packs `inputPath` at `level` into `outputPath` (empty: PackedName of the
// input). `onBlockRead`, which may be null, follows the reading for a progress
// meter. `expectedSha256`, when not empty, is the lower-case hex SHA-256 the
// bytes packed must have; when they differ nothing is written. Raises EHzlError
// with the reason.
void PackContainer(const std::string& inputPath, const std::string& outputPath, int level, bool overwrite,
                   ReadProgress onBlockRead, const std::string& expectedSha256);

}  // namespace hzl
