#include "platform/app/temp_path.h"

#include "platform/app/kernel32_call_win32.h"

namespace platform {

std::uint32_t QueryTempPath(std::uint32_t bufferLength, char16_t* buffer) {
    // Systems before Windows 11 and the 2022 updates of Windows 10 lack GetTempPath2W.
    using TempPathCall = DWORD(WINAPI*)(DWORD, LPWSTR);
    const auto getTempPath2 = Kernel32Call<TempPathCall>("GetTempPath2W");
    const TempPathCall query = getTempPath2 != nullptr ? getTempPath2 : GetTempPathW;
    return query(bufferLength, reinterpret_cast<wchar_t*>(buffer));
}

}  // namespace platform
