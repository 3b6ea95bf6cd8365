#pragma once
// The default output names, used when no -o is given.
//
// Packing follows the convention of compressed setup files: the last character of
// the extension becomes '_' ("Setup.exe" -> "Setup.ex_", "TripPrep.chkl" ->
// "TripPrep.chk_"). A name without an extension (none after its last path
// separator, or only a leading dot as in ".profile") gets "._" appended
// ("README" -> "README._"); a name ending in '.' gets "_" ("notes." -> "notes._").
// A name that already ends in '_' is refused: it looks packed already.
//
// Unpacking can only undo the rule for names without an extension: "README._"
// becomes "README". Every other name has lost a letter that cannot be guessed, so
// it needs -o. (A one-letter extension, "a.c" -> "a._", is indistinguishable from
// no extension and unpacks to "a".)
//
// Both raise EHzlError with the reason when they find no name.

#include <string>

namespace hzl {

std::string PackedName(const std::string& inputPath);
std::string UnpackedName(const std::string& containerPath);

}  // namespace hzl
