#pragma once
// Copies one resource of the program's own module byte for byte into a file.

#include <string>

namespace preinstall {

// Writes resource `name` of type `type` to `path`, replacing a file of that name.
// Returns true; every failure (EResNotFound, EFCreateError, EWriteError) passes
// out after the file, if created, was closed and then the resource released.
bool ExtractResourceToFile(const std::string& type, const std::string& name, const std::string& path);

}  // namespace preinstall
