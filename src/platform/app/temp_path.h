#pragma once
// The system's temporary-folder query, as Windows holds the path: in UTF-16.
//
// QueryTempPath writes the path, ending with a backslash and a zero character,
// into a buffer of bufferLength characters. It returns the path's length without
// the zero; a value of bufferLength or more is the size the path would need
// (nothing usable was written), and 0 means the query failed. It asks
// GetTempPath2W where the system has it, which gives a program running as SYSTEM
// the folder only SYSTEM may use (C:\Windows\SystemTemp) instead of the shared
// C:\Windows\Temp, and GetTempPathW elsewhere; both answer in the same way.

#include <cstdint>

namespace platform {

std::uint32_t QueryTempPath(std::uint32_t bufferLength, char16_t* buffer);

}  // namespace platform
