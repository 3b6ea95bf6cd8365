#pragma once
// What signing needs from the system: the certificate checks (libcrypto on
// Linux) and running the signer as a child process. One implementation per
// platform, chosen by the build.

#include <chrono>
#include <string>
#include <vector>

#include "release/signing.h"

namespace hzl {

// The checks of CheckSigningSetup that read the certificate and key files;
// returns the certificate's end of validity. Raises ESigningRefused.
std::string CheckSigningFiles(const SigningOptions& options);

struct SignerResult {
    int exitStatus = -1;  // the signer's exit status; -1 when it did not exit normally
    std::string output;   // the end of what it wrote to standard output and error
    std::string errors;   // the end of what it wrote to standard error alone
};

// How long a signer may run, and what it is, for the message when it does not
// end in time or a stop request comes.
struct SignerLimit {
    std::chrono::steady_clock::time_point deadline;
    unsigned seconds = 0;  // the time the deadline was set from, for the message
    std::string task;      // "FILE: signing with osslsigncode, time stamp from URL"
};

// Runs `arguments` (the program is looked up on the PATH) in a session of its
// own, with standard input on the null device; raises EHzlError when it cannot
// be started. A signer still running at the deadline is ended with everything
// it started, and EHzlError names the task and the time; on a stop request the
// same, and EStopped.
SignerResult RunSigner(const std::vector<std::string>& arguments, const SignerLimit& limit);

// Runs `command` with the system's command interpreter (/bin/sh, cmd.exe) the
// same way.
SignerResult RunSignCommand(const std::string& command, const SignerLimit& limit);

// The failure of a signer that did not end by its deadline.
[[noreturn]] void ThrowSignerTimedOut(const SignerLimit& limit);

// `path` quoted for that interpreter, whatever characters it holds.
std::string ShellQuoted(const std::string& path);

}  // namespace hzl
