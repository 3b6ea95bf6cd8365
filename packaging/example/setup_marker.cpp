// The example product's setup program. It shows only that the pre-installer
// started it: it leaves Setup.ran beside itself, in the staging folder, and ends.

#include <windows.h>

#include <cstring>

namespace {

constexpr char MarkerName[] = "Setup.ran";
constexpr char MarkerText[] = "The example's Setup.exe ran.\r\n";

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char path[MAX_PATH + sizeof MarkerName];
    const DWORD length = GetModuleFileNameA(nullptr, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return 1;
    char* const separator = std::strrchr(path, '\\');
    std::strcpy(separator != nullptr ? separator + 1 : path, MarkerName);
    const HANDLE marker = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (marker == INVALID_HANDLE_VALUE) return 1;
    DWORD written = 0;
    const BOOL wrote = WriteFile(marker, MarkerText, sizeof MarkerText - 1, &written, nullptr);
    const BOOL closed = CloseHandle(marker);
    return wrote && closed && written == sizeof MarkerText - 1 ? 0 : 1;
}
