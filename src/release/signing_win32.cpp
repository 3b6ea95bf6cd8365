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

// Runs `commandLine` (UTF-8) with standard input on NUL and its output gathered, in a
// new process group without a console window of its own to read from.
SignerResult Run(const std::string& commandLine) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    Handle readEnd, writeEnd, none;
    if (!CreatePipe(&readEnd.value, &writeEnd.value, &inherited, 0) ||
        !SetHandleInformation(readEnd.value, HANDLE_FLAG_INHERIT, 0))
        throw EHzlError("cannot start the signer: " + LastSystemErrorText());
    none.value = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    if (none.value == INVALID_HANDLE_VALUE) throw EHzlError("cannot open NUL for the signer: " + LastSystemErrorText());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = none.value;
    startup.hStdOutput = writeEnd.value;
    startup.hStdError = writeEnd.value;
    PROCESS_INFORMATION process{};
    std::wstring wideCommandLine = platform::Utf16FromUtf8(commandLine);
    if (!CreateProcessW(nullptr, wideCommandLine.data(), nullptr, nullptr, TRUE, CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW,
                        nullptr, nullptr, &startup, &process))
        throw EHzlError("cannot start the signer: " + LastSystemErrorText());
    CloseHandle(process.hThread);
    writeEnd.Close();
    SignerResult result;
    char block[4096];
    DWORD count = 0;
    while (ReadFile(readEnd.value, block, sizeof block, &count, nullptr) && count > 0) {
        result.output.append(block, count);
        if (result.output.size() > KeptOutputBytes) result.output.erase(0, result.output.size() - KeptOutputBytes);
    }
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
