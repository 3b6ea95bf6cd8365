// Signing from hzl.exe: through a signing command only (signtool, a signing
// service's client), run by cmd.exe. The key file, PKCS#12 and PKCS#11 ways
// drive osslsigncode and check their files with libcrypto, which the Linux hzl
// has; hzl.exe refuses them before anything is built.

#include <windows.h>

#include "platform/utf16_text.h"
#include "release/signing_platform.h"
#include "system/host_system.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

constexpr std::size_t KeptOutputBytes = 4096;

struct Handle {
    HANDLE value = nullptr;
    Handle() = default;
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { Close(); }
    void Close() {
        if (value != nullptr && value != INVALID_HANDLE_VALUE) CloseHandle(value);
        value = nullptr;
    }
};

void Keep(std::string& kept, const char* bytes, std::size_t count) {
    kept.append(bytes, count);
    if (kept.size() > KeptOutputBytes) kept.erase(0, kept.size() - KeptOutputBytes);
}

// Reads what is waiting in a pipe; false once the writer has closed it.
bool Drain(HANDLE pipe, std::string& all, std::string* alone, bool& gotSome) {
    DWORD waiting = 0;
    if (!PeekNamedPipe(pipe, nullptr, 0, nullptr, &waiting, nullptr)) return false;
    char block[4096];
    DWORD count = 0;
    while (waiting > 0 && ReadFile(pipe, block, sizeof block < waiting ? sizeof block : waiting, &count, nullptr) && count > 0) {
        Keep(all, block, count);
        if (alone != nullptr) Keep(*alone, block, count);
        waiting -= count;
        gotSome = true;
    }
    return true;
}

// Reads both pipes as the child writes them (so that neither fills up and stops
// it) until both are closed: everything into `result.output`, standard error
// also into `result.errors`. Anonymous pipes cannot be waited on, so an idle
// round sleeps briefly.
void Gather(HANDLE outputPipe, HANDLE errorPipe, SignerResult& result) {
    bool outputOpen = true, errorsOpen = true;
    while (outputOpen || errorsOpen) {
        bool gotSome = false;
        if (outputOpen) outputOpen = Drain(outputPipe, result.output, nullptr, gotSome);
        if (errorsOpen) errorsOpen = Drain(errorPipe, result.output, &result.errors, gotSome);
        if (!gotSome) Sleep(10);
    }
}

// Runs `commandLine` (UTF-8) with standard input on NUL and its output and
// standard error gathered, in a new process group without a console window of
// its own to read from.
SignerResult Run(const std::string& commandLine) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    Handle readEnd, writeEnd, errorReadEnd, errorWriteEnd, none;
    if (!CreatePipe(&readEnd.value, &writeEnd.value, &inherited, 0) ||
        !SetHandleInformation(readEnd.value, HANDLE_FLAG_INHERIT, 0) ||
        !CreatePipe(&errorReadEnd.value, &errorWriteEnd.value, &inherited, 0) ||
        !SetHandleInformation(errorReadEnd.value, HANDLE_FLAG_INHERIT, 0))
        throw EHzlError("cannot start the signer: " + LastSystemErrorText());
    none.value = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    if (none.value == INVALID_HANDLE_VALUE) throw EHzlError("cannot open NUL for the signer: " + LastSystemErrorText());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = none.value;
    startup.hStdOutput = writeEnd.value;
    startup.hStdError = errorWriteEnd.value;
    PROCESS_INFORMATION process{};
    std::wstring wideCommandLine = platform::Utf16FromUtf8(commandLine);
    if (!CreateProcessW(nullptr, wideCommandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process))
        throw EHzlError("cannot start the signer: " + LastSystemErrorText());
    CloseHandle(process.hThread);
    writeEnd.Close();
    errorWriteEnd.Close();
    SignerResult result;
    Gather(readEnd.value, errorReadEnd.value, result);
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    result.exitStatus = GetExitCodeProcess(process.hProcess, &status) ? static_cast<int>(status) : -1;
    CloseHandle(process.hProcess);
    return result;
}

}  // namespace

std::string CheckSigningFiles(const SigningOptions&) {
    throw ESigningRefused("hzl.exe signs with --sign-command only; the key file, PKCS#12 and PKCS#11 ways need the "
                          "Linux hzl and osslsigncode");
}

// Only the time stamp of a signing command's signature comes here.
SignerResult RunSigner(const std::vector<std::string>& arguments) {
    std::string commandLine;
    for (const std::string& argument : arguments) commandLine += (commandLine.empty() ? "" : " ") + ShellQuoted(argument);
    return Run(commandLine);
}

// "/s" makes cmd.exe take everything between the first and the last quote as
// the command, as it is.
SignerResult RunSignCommand(const std::string& command) { return Run("cmd.exe /d /s /c \"" + command + "\""); }

// Windows file names cannot hold a double quote, so quotes suffice.
std::string ShellQuoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace hzl
