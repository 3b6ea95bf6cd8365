#pragma once
// The system's error codes that the plain C++ rules of the Windows pieces judge
// (the values of winerror.h, which those rules do not include).

#include <cstdint>

namespace platform {

inline constexpr std::uint32_t kErrorAccessDenied = 5;        // ERROR_ACCESS_DENIED
inline constexpr std::uint32_t kErrorSharingViolation = 32;   // ERROR_SHARING_VIOLATION
inline constexpr std::uint32_t kErrorAlreadyExists = 183;     // ERROR_ALREADY_EXISTS

}  // namespace platform
