#pragma once
// The digests of a pre-installer's rows (runtime/crc32.h): what hzl build
// records in the program's table, and the same checks the program makes, for
// hzl list, test and extract: each row's stored bytes, and Setup.exe as
// Setup.ex_ expands to it.

#include <cstdint>
#include <string>

#include "release/pre_installer.h"

namespace hzl {

// The CRC-32 of the file at `path`, which must hold `size` bytes; EHzlError
// naming the file when it cannot be read or holds another number of bytes.
std::uint32_t FileDigest(const std::string& path, std::uint64_t size);

// The CRC-32 of what the container at `path` expands to, decoded in memory by the
// decoder the program uses; its failure (lzh::ElzhException, EHzlError) passes out.
std::uint32_t ExpandedDigest(const std::string& path);

// Reports each row whose stored bytes are not those built ("hzl: PATH: row
// RESOURCE (FILE-NAME): why") and then raises EHzlError saying how many are
// not; returns when all match, or when the program records no digests (built
// before its table was data in it).
void CheckStoredBytes(const PreInstaller& preInstaller, const std::string& path);

// Why the Setup.exe of CRC-32 `digest` that the setup row expands to is not the
// one built; empty when it is, or when the program records no digests.
std::string SetupProgramFault(const PreInstaller& preInstaller, std::uint32_t digest);

}  // namespace hzl
