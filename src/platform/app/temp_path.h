#pragma once
// The system's temporary-folder query, as Windows holds the path: in UTF-16.
//
// QueryTempPath (GetTempPathW) writes the path, ending with a backslash and a zero
// character, into a buffer of bufferLength characters. It returns the path's
// length without the zero; a value of bufferLength or more is the size the path
// would need (nothing usable was written), and 0 means the query failed.

#include <cstdint>

namespace platform {

std::uint32_t QueryTempPath(std::uint32_t bufferLength, char16_t* buffer);

}  // namespace platform
