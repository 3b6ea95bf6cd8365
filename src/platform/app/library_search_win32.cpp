/*
 * Looks up two kernel32 calls at run time and uses the stronger one the system has; where both are
 * missing, the search order stays as it was.
 */
#include "platform/app/library_search.h"

#include "platform/app/kernel32_call_win32.h"

namespace platform {

void RestrictLibrarySearchToSystemFolder() {
    using SetDefaultDllDirectoriesCall = BOOL(WINAPI*)(DWORD);
    using SetDllDirectoryCall = BOOL(WINAPI*)(LPCWSTR);
    if (const auto restrict = Kernel32Call<SetDefaultDllDirectoriesCall>("SetDefaultDllDirectories")) {
        restrict(LOAD_LIBRARY_SEARCH_SYSTEM32);
    } else if (const auto setDllDirectory = Kernel32Call<SetDllDirectoryCall>("SetDllDirectoryW")) {
        setDllDirectory(L"");
    }
}

}  // namespace platform
