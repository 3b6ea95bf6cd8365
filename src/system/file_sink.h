#pragma once
// The ByteSink into an output file: collects what it is given into blocks and
// writes them whole; a count of 0 writes out what it holds. Module-level state,
// one file at a time.

#include <cstdint>
#include <string>

#include "platform/file_io.h"

namespace hzl {

// Starts writing to `file` (named `path` in messages) at its current position.
void StartFileSink(platform::FileHandle file, const std::string& path);

// lzh::ByteSink. Raises EHzlError when the file takes fewer bytes than given
// (disk full, I/O error).
void WriteToFile(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted);

// Writes out what the sink holds.
void FlushFileSink();

}  // namespace hzl
