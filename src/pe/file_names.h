#pragma once
// The rule for a file name that a pre-installer writes into its staging folder,
// one place for every reader of names: the payload table of a built file, the
// manifest the build reads, and hzl extract on any system.

#include <cstddef>
#include <string>
#include <string_view>

namespace pe {

inline constexpr std::size_t MaxFileNameLength = 255;

// Why `name` (Windows-1252) cannot be a file name inside a folder: empty, a
// folder part, "." or "..", a drive or stream, a control character, a
// character Windows forbids, a trailing dot or blank, the name of a device
// Windows reserves (with or without an extension), too long. Empty when it can.
std::string FileNameFault(std::string_view name);

}  // namespace pe
