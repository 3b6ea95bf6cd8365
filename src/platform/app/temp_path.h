#pragma once
// The system's temporary-folder query.
//
// QueryTempPath (GetTempPathA) writes the path, ending with a backslash and a zero byte, into a
// buffer of bufferLength bytes. It returns the path's length without the zero
// byte; a value of bufferLength or more is the size the path would need (nothing
// usable was written), and 0 means the query failed.

#include <cstdint>

namespace platform {

std::uint32_t QueryTempPath(std::uint32_t bufferLength, char* buffer);

}  // namespace platform
