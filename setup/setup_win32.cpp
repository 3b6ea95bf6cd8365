// Setup.exe: the Windows entry of the sample setup program. It supplies what only
// Windows can tell (the working folder, the local application data folder, folder
// creation), runs the setup and shows its outcome in a task-modal box.
//
// Exit code 0 when the product was installed, 1 otherwise.
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "platform/app/library_search.h"
#include "setup_run.h"

namespace {

std::string WorkingFolder() {
    char folder[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(MAX_PATH, folder);
    return length > 0 && length < MAX_PATH ? std::string(folder, length) : std::string();
}

// The shell's answer, or the LOCALAPPDATA environment value where the shell has none.
std::string LocalAppDataFolder() {
    char folder[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK) {
        return folder;
    }
    const DWORD length = GetEnvironmentVariableA("LOCALAPPDATA", folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::string(folder, length) : std::string();
}

bool CreateOneFolder(const std::string& path) {
    return CreateDirectoryA(path.c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Setup runs from a folder full of downloaded files: before anything may load
    // a library, only the system folder is searched.
    platform::RestrictLibrarySearchToSystemFolder();
    const setup::SetupEnvironment environment{WorkingFolder(), LocalAppDataFolder(), '\\', CreateOneFolder};
    const setup::SetupOutcome outcome = setup::RunSetup(environment);
    const UINT icon = outcome.succeeded ? MB_ICONINFORMATION : MB_ICONERROR;
    MessageBoxA(nullptr, outcome.text.c_str(), outcome.title.c_str(), MB_OK | MB_TASKMODAL | icon);
    return outcome.succeeded ? 0 : 1;
}
