#include "platform/app/temp_path.h"

#include <windows.h>

namespace platform {

std::uint32_t QueryTempPath(std::uint32_t bufferLength, char16_t* buffer) {
    return GetTempPathW(bufferLength, reinterpret_cast<wchar_t*>(buffer));
}

}  // namespace platform
