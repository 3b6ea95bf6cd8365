#pragma once
// The lead-byte test of the ANSI code page in use, for the path splitting of
// path_characters.h in the Windows pieces.

#include <windows.h>

namespace platform {

inline bool IsAnsiLeadByte(unsigned char byte) { return IsDBCSLeadByte(byte) != 0; }

}  // namespace platform
