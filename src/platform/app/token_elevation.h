#pragma once
// Whether a process runs elevated, judged from what its token answers.
//
// `query` asks the token for its elevation (the TokenElevation class): it fills
// `size` bytes at `information` and answers whether the token could be read. The
// answer is one 32-bit flag, TokenIsElevated. A token that cannot be read counts
// as a limited one, so that a folder of the Administrators or of the system is
// refused rather than trusted on a guess.

#include <cstdint>

namespace platform {

// The layout of the system's answer (TOKEN_ELEVATION).
struct TokenElevationAnswer {
    std::uint32_t tokenIsElevated;
};

template <typename Query>
bool IsElevatedToken(Query query) {
    TokenElevationAnswer answer{0};
    return query(static_cast<void*>(&answer), static_cast<std::uint32_t>(sizeof answer)) &&
           answer.tokenIsElevated != 0;
}

// Whether this process runs with the full rights of an administrator: its own
// token asked through IsElevatedToken.
bool TokenIsElevated();

}  // namespace platform
