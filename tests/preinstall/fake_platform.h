#pragma once
// A fake of the platform stand-ins and of the compress module's expansion, linked
// into the unit tests in place of the Windows ones. Every call is appended to
// `calls` as one line of text, with its arguments; the settings below choose what
// the fake answers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace fake {

struct Platform {
    std::vector<std::string> calls;

    std::string tempPath = "C:\\Temp\\";          // what the temporary-folder query writes
    std::optional<std::uint32_t> tempResult;      // its result; unset: the path's length
    std::string missingResource;                  // the resource that is not found
    std::string uncreatableFile;                  // the target path that cannot be created
    bool forceDirectoriesRaises = false;          // as for a relative path
    std::int32_t expandResult = 1;
    std::intptr_t shellResult = 42;               // above 32: started
};

extern Platform platform;

void Reset();

}  // namespace fake
