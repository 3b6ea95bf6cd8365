#pragma once
// Copies one resource of the program's own module byte for byte into a file,
// once its bytes have been found to be those the program was built with.

#include <cstdint>
#include <string>

namespace preinstall {

// Writes resource `name` of type `type` to `path`, replacing a file of that name,
// and returns true; returns false, having written nothing, when the resource's
// CRC-32 is not `digest`. Every failure (EResNotFound, EFCreateError,
// EWriteError) passes out after the file, if created, was closed and then the
// resource released.
bool ExtractResourceToFile(const std::string& type, const std::string& name, const std::string& path,
                           std::uint32_t digest);

}  // namespace preinstall
