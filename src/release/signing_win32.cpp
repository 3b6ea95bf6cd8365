// Signing from hzl.exe: through a signing command only (signtool, a signing
// service's client), run by cmd.exe. The key file, PKCS#12 and PKCS#11 ways
// drive osslsigncode and check their files with libcrypto, which the Linux hzl
// has; hzl.exe refuses them before anything is built.

#include <windows.h>

#include "release/signing_platform.h"
#include "system/host_system.h"
#include "system/hzl_error.h"
#include "system/stop_request.h"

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

// Gathers the signer's output on a thread of its own, so that the wait for the
// signer can watch the deadline and stop requests.
struct OutputReader {
    HANDLE pipe;
    std::string output;
};

DWORD WINAPI ReadOutput(void* context) {
    auto* const reader = static_cast<OutputReader*>(context);
    char block[4096];
    DWORD count = 0;
    while (ReadFile(reader->pipe, block, sizeof block, &count, nullptr) && count > 0) {
        reader->output.append(block, count);
        if (reader->output.size() > KeptOutputBytes) reader->output.erase(0, reader->output.size() - KeptOutputBytes);
    }
    return 0;
}

// How often the wait looks for a stop request.
constexpr DWORD PollMilliseconds = 50;

DWORD SliceMilliseconds(const SignerLimit& limit) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(limit.deadline - std::chrono::steady_clock::now());
    return left.count() <= 0 ? 0 : left.count() < PollMilliseconds ? static_cast<DWORD>(left.count()) : PollMilliseconds;
}

// Runs `commandLine` with standard input on NUL and its output gathered, in a
// new process group without a console window of its own to read from, inside a
// job, so that at the deadline or on a stop request the signer and everything it
// started are ended together.
SignerResult Run(std::string commandLine, const SignerLimit& limit) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    Handle readEnd, writeEnd, none, job;
    if (!CreatePipe(&readEnd.value, &writeEnd.value, &inherited, 0) ||
        !SetHandleInformation(readEnd.value, HANDLE_FLAG_INHERIT, 0))
        throw EHzlError("cannot start the signer: " + LastSystemErrorText());
    none.value = CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    if (none.value == INVALID_HANDLE_VALUE) throw EHzlError("cannot open NUL for the signer: " + LastSystemErrorText());
    job.value = CreateJobObjectA(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION ending{};
    ending.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job.value == nullptr ||
        !SetInformationJobObject(job.value, JobObjectExtendedLimitInformation, &ending, sizeof ending))
        throw EHzlError("cannot make a job for the signer: " + LastSystemErrorText());
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = none.value;
    startup.hStdOutput = writeEnd.value;
    startup.hStdError = writeEnd.value;
    PROCESS_INFORMATION process{};
    if (!CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                        CREATE_NEW_PROCESS_GROUP | CREATE_NO_WINDOW | CREATE_SUSPENDED, nullptr, nullptr, &startup,
                        &process))
        throw EHzlError("cannot start the signer: " + LastSystemErrorText());
    Handle signer, thread, readerThread;
    signer.value = process.hProcess;
    thread.value = process.hThread;
    if (!AssignProcessToJobObject(job.value, signer.value)) {
        TerminateProcess(signer.value, 1);
        throw EHzlError("cannot put the signer in its job: " + LastSystemErrorText());
    }
    ResumeThread(thread.value);
    writeEnd.Close();
    OutputReader reader{readEnd.value, {}};
    readerThread.value = CreateThread(nullptr, 0, ReadOutput, &reader, 0, nullptr);
    if (readerThread.value == nullptr) {
        TerminateJobObject(job.value, 1);
        throw EHzlError("cannot read the signer's output: " + LastSystemErrorText());
    }
    bool ended = false;
    while (!ended && StopRequest().empty() && std::chrono::steady_clock::now() < limit.deadline)
        ended = WaitForSingleObject(signer.value, SliceMilliseconds(limit)) == WAIT_OBJECT_0;
    if (!ended) TerminateJobObject(job.value, 1);
    WaitForSingleObject(signer.value, INFINITE);
    // The pipe closes once every process of the job that held it has gone.
    WaitForSingleObject(readerThread.value, INFINITE);
    if (!ended) {
        CheckStopRequest("waiting for " + limit.task);
        ThrowSignerTimedOut(limit);
    }
    SignerResult result;
    result.output = std::move(reader.output);
    DWORD status = 0;
    result.exitStatus = GetExitCodeProcess(signer.value, &status) ? static_cast<int>(status) : -1;
    return result;
}

}  // namespace

std::string CheckSigningFiles(const SigningOptions&) {
    throw ESigningRefused("hzl.exe signs with --sign-command only; the key file, PKCS#12 and PKCS#11 ways need the "
                          "Linux hzl and osslsigncode");
}

// Only the time stamp of a signing command's signature comes here.
SignerResult RunSigner(const std::vector<std::string>& arguments, const SignerLimit& limit) {
    std::string commandLine;
    for (const std::string& argument : arguments) commandLine += (commandLine.empty() ? "" : " ") + ShellQuoted(argument);
    return Run(commandLine, limit);
}

// "/s" makes cmd.exe take everything between the first and the last quote as
// the command, as it is.
SignerResult RunSignCommand(const std::string& command, const SignerLimit& limit) {
    return Run("cmd.exe /d /s /c \"" + command + "\"", limit);
}

// Windows file names cannot hold a double quote, so quotes suffice.
std::string ShellQuoted(const std::string& path) { return "\"" + path + "\""; }

}  // namespace hzl
