#include "platform/app/temp_path.h"

#include <windows.h>

namespace platform {

std::uint32_t QueryTempPath(std::uint32_t bufferLength, char* buffer) {
    return GetTempPathA(bufferLength, buffer);
}

}  // namespace platform
