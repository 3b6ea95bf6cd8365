// Quorvel.exe: the sample product. It loads Scan32.dll from its own folder and
// shows the product's name with the library's line in a message box.
#include <windows.h>

#include "scan32.h"

namespace {

constexpr const char* kTitle = "Quorvel";

// Puts the folder of this program, with a trailing backslash, into `folder`.
// Loading the library by full path keeps the search away from the working folder.
bool OwnFolder(char (&folder)[MAX_PATH]) {
    const DWORD length = GetModuleFileNameA(nullptr, folder, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return false;
    char* lastBackslash = nullptr;
    for (char* c = folder; *c != '\0'; ++c) {
        if (*c == '\\') lastBackslash = c;
    }
    if (lastBackslash == nullptr) return false;
    lastBackslash[1] = '\0';
    return true;
}

int Fail(const char* what, DWORD error) {
    char text[512];
    wsprintfA(text, "%s\n\nWindows error %lu.", what, error);
    MessageBoxA(nullptr, text, kTitle, MB_OK | MB_ICONERROR | MB_TASKMODAL);
    return 1;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    char libraryPath[MAX_PATH];
    if (!OwnFolder(libraryPath)) return Fail("Quorvel cannot find its own folder.", GetLastError());
    if (lstrlenA(libraryPath) + lstrlenA("Scan32.dll") >= MAX_PATH) {
        return Fail("Quorvel's folder name is too long.", ERROR_FILENAME_EXCED_RANGE);
    }
    lstrcatA(libraryPath, "Scan32.dll");

    const HMODULE library = LoadLibraryExA(libraryPath, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    if (library == nullptr) return Fail("Quorvel cannot load Scan32.dll.", GetLastError());
    const auto summary = reinterpret_cast<ScanSummaryRoutine>(
        reinterpret_cast<void*>(GetProcAddress(library, SCAN32_SUMMARY_EXPORT)));
    if (summary == nullptr) {
        const DWORD error = GetLastError();
        FreeLibrary(library);
        return Fail("Scan32.dll has no ScanSummary routine.", error);
    }

    char text[512];
    wsprintfA(text, "Quorvel, the travel planner by Vendra.\n\n%s", summary());
    FreeLibrary(library);
    MessageBoxA(nullptr, text, kTitle, MB_OK | MB_ICONINFORMATION | MB_TASKMODAL);
    return 0;
}
