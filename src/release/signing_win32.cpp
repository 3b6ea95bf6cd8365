// Signing from hzl.exe: through a signing command only (signtool, a signing
// service's client), run by cmd.exe. The key file, PKCS#12 and PKCS#11 ways
// drive osslsigncode and check their files with libcrypto, which the Linux hzl
// has; hzl.exe refuses them before anything is built.

#include <windows.h>

#include "platform/utf16_text.h"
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

// The signer's two pipes and what came through them, gathered on a thread of
// its own, so that the wait for the signer can watch the deadline and stop
// requests.
struct OutputReader {
    HANDLE outputPipe;
    HANDLE errorPipe;
    SignerResult gathered;
};

// Reads both pipes as the child writes them (so that neither fills up and stops
// it) until both are closed: everything into `output`, standard error also into
// `errors`. Anonymous pipes cannot be waited on, so an idle round sleeps briefly.
DWORD WINAPI Gather(void* context) {
    auto* const reader = static_cast<OutputReader*>(context);
    bool outputOpen = true, errorsOpen = true;
    while (outputOpen || errorsOpen) {
        bool gotSome = false;
        if (outputOpen) outputOpen = Drain(reader->outputPipe, reader->gathered.output, nullptr, gotSome);
        if (errorsOpen)
            errorsOpen = Drain(reader->errorPipe, reader->gathered.output, &reader->gathered.errors, gotSome);
        if (!gotSome) Sleep(10);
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

// Runs `commandLine` (UTF-8) with standard input on NUL and its output and
// standard error gathered, in a new process group without a console window of
// its own to read from, inside a job, so that at the deadline or on a stop
// request the signer and everything it started are ended together.
SignerResult Run(const std::string& commandLine, const SignerLimit& limit) {
    SECURITY_ATTRIBUTES inherited{sizeof inherited, nullptr, TRUE};
    Handle readEnd, writeEnd, errorReadEnd, errorWriteEnd, none, job;
    if (!CreatePipe(&readEnd.value, &writeEnd.value, &inherited, 0) ||
        !SetHandleInformation(readEnd.value, HANDLE_FLAG_INHERIT, 0) ||
        !CreatePipe(&errorReadEnd.value, &errorWriteEnd.value, &inherited, 0) ||
        !SetHandleInformation(errorReadEnd.value, HANDLE_FLAG_INHERIT, 0))
        throw EHzlError("cannot start the signer: " + LastSystemErrorText());
    none.value = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherited, OPEN_EXISTING, 0, nullptr);
    if (none.value == INVALID_HANDLE_VALUE) throw EHzlError("cannot open NUL for the signer: " + LastSystemErrorText());
    job.value = CreateJobObjectW(nullptr, nullptr);
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION ending{};
    ending.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
    if (job.value == nullptr ||
        !SetInformationJobObject(job.value, JobObjectExtendedLimitInformation, &ending, sizeof ending))
        throw EHzlError("cannot make a job for the signer: " + LastSystemErrorText());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = none.value;
    startup.hStdOutput = writeEnd.value;
    startup.hStdError = errorWriteEnd.value;
    PROCESS_INFORMATION process{};
    std::wstring wideCommandLine = platform::Utf16FromUtf8(commandLine);
    if (!CreateProcessW(nullptr, wideCommandLine.data(), nullptr, nullptr, TRUE,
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
    errorWriteEnd.Close();
    OutputReader reader{readEnd.value, errorReadEnd.value, {}};
    readerThread.value = CreateThread(nullptr, 0, Gather, &reader, 0, nullptr);
    if (readerThread.value == nullptr) {
        TerminateJobObject(job.value, 1);
        throw EHzlError("cannot read the signer's output: " + LastSystemErrorText());
    }
    bool ended = false;
    while (!ended && StopRequest().empty() && std::chrono::steady_clock::now() < limit.deadline)
        ended = WaitForSingleObject(signer.value, SliceMilliseconds(limit)) == WAIT_OBJECT_0;
    if (!ended) TerminateJobObject(job.value, 1);
    WaitForSingleObject(signer.value, INFINITE);
    // The pipes close once every process of the job that held them has gone.
    WaitForSingleObject(readerThread.value, INFINITE);
    if (!ended) {
        CheckStopRequest("waiting for " + limit.task);
        ThrowSignerTimedOut(limit);
    }
    SignerResult result = std::move(reader.gathered);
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
