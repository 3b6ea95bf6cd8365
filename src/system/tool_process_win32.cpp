#include "system/tool_process.h"

#include <windows.h>
#include <shellapi.h>

#include <atomic>
#include <cwchar>

#include "platform/file_io.h"
#include "platform/utf16_text.h"
#include "system/host_system.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

// The console's output code page before the run; 0 while nothing is to be
// restored. The console's control thread may restore it too.
std::atomic<UINT> codePageToRestore{0};

void RestoreCodePage() {
    const UINT codePage = codePageToRestore.exchange(0);
    if (codePage != 0) SetConsoleOutputCP(codePage);
}

bool PrintsToConsole() {
    DWORD mode = 0;
    return GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &mode) || GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode);
}

// Runs on the console's own thread; FALSE lets the system end the process as it would.
BOOL WINAPI RestoreBeforeConsoleEnds(DWORD) {
    RestoreCodePage();
    return FALSE;
}

}  // namespace

// The C run-time's argv is in the ANSI code page, which cannot spell every name.
std::vector<std::string> ToolProcess::SystemArguments(int, char**) {
    int count = 0;
    wchar_t** const wide = CommandLineToArgvW(GetCommandLineW(), &count);
    if (wide == nullptr) throw EHzlError("cannot read the command line: " + LastSystemErrorText());
    std::vector<std::string> arguments;
    for (int index = 0; index < count; ++index) arguments.push_back(platform::Utf8FromUtf16(wide[index], wcslen(wide[index])));
    LocalFree(wide);
    return arguments;
}

// Files and pipes take the UTF-8 bytes as they are; only a console needs its code page.
void ToolProcess::StartUtf8() {
    platform::fileRoutines = platform::Utf8PathFileRoutines();
    if (!PrintsToConsole()) return;
    const UINT codePage = GetConsoleOutputCP();
    if (codePage == CP_UTF8) return;
    if (!SetConsoleOutputCP(CP_UTF8)) throw EHzlError("cannot set the console to UTF-8: " + LastSystemErrorText());
    codePageToRestore = codePage;
    if (!SetConsoleCtrlHandler(RestoreBeforeConsoleEnds, TRUE)) {
        const std::string reason = LastSystemErrorText();
        RestoreCodePage();
        throw EHzlError("cannot watch the console for Ctrl+C: " + reason);
    }
}

void ToolProcess::EndUtf8() {
    if (codePageToRestore == 0) return;
    SetConsoleCtrlHandler(RestoreBeforeConsoleEnds, FALSE);
    RestoreCodePage();
}

}  // namespace hzl
