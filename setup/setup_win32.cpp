// Setup.exe: the Windows entry of the sample setup program. It supplies what only
// Windows can tell (the working folder, the local application data folder, folder
// creation), runs the setup and shows its outcome in a task-modal box.
//
// Every text crosses to Windows through the wide API: the setup keeps its paths
// and messages in UTF-8 and converts them to UTF-16 at each call, so that it
// installs for a user whose folders have names the ANSI code page cannot spell
// (C:\Users\Łukasz on a Western European system). The compress module and the
// setup's own file work open their files through the UTF-8 file routines.
//
// Exit code 0 when the product was installed, 1 otherwise.
#include <windows.h>
#include <shlobj.h>

#include <string>

#include "platform/app/library_search.h"
#include "platform/file_io.h"
#include "platform/utf16_text.h"
#include "setup_run.h"

namespace {

using platform::Utf16FromUtf8;
using platform::Utf8FromUtf16;

// The working folder at any length; empty when the system does not tell it.
std::string WorkingFolder() {
    std::wstring folder(MAX_PATH, L'\0');
    DWORD length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    if (length >= folder.size()) {  // too small: the answer is the size it needs
        folder.resize(length);
        length = GetCurrentDirectoryW(static_cast<DWORD>(folder.size()), folder.data());
    }
    return length > 0 && length < folder.size() ? Utf8FromUtf16(folder.data(), length) : std::string();
}

// The shell's answer, or the LOCALAPPDATA environment value where the shell has none.
std::string LocalAppDataFolder() {
    wchar_t folder[MAX_PATH];
    if (SHGetFolderPathW(nullptr, CSIDL_LOCAL_APPDATA, nullptr, SHGFP_TYPE_CURRENT, folder) == S_OK) {
        return Utf8FromUtf16(folder, wcslen(folder));
    }
    const DWORD length = GetEnvironmentVariableW(L"LOCALAPPDATA", folder, MAX_PATH);
    return length > 0 && length < MAX_PATH ? Utf8FromUtf16(folder, length) : std::string();
}

bool CreateOneFolder(const std::string& path) {
    return CreateDirectoryW(Utf16FromUtf8(path).c_str(), nullptr) != 0 || GetLastError() == ERROR_ALREADY_EXISTS;
}

}  // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    // Setup runs from a folder full of downloaded files: before anything may load
    // a library, only the system folder is searched.
    platform::RestrictLibrarySearchToSystemFolder();
    platform::fileRoutines = platform::Utf8PathFileRoutines();
    const setup::SetupEnvironment environment{WorkingFolder(), LocalAppDataFolder(), '\\', CreateOneFolder};
    const setup::SetupOutcome outcome = setup::RunSetup(environment);
    const UINT icon = outcome.succeeded ? MB_ICONINFORMATION : MB_ICONERROR;
    MessageBoxW(nullptr, Utf16FromUtf8(outcome.text).c_str(), Utf16FromUtf8(outcome.title).c_str(),
                MB_OK | MB_TASKMODAL | icon);
    return outcome.succeeded ? 0 : 1;
}
