#pragma once
// What signing needs from the system: the certificate checks (libcrypto on
// Linux) and running the signer as a child process. One implementation per
// platform, chosen by the build.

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

// Runs `arguments` (the program is looked up on the PATH) in a session of its
// own, with standard input on the null device; raises EHzlError when it cannot
// be started.
SignerResult RunSigner(const std::vector<std::string>& arguments);

// Runs `command` with the system's command interpreter (/bin/sh, cmd.exe) the
// same way.
SignerResult RunSignCommand(const std::string& command);

// `path` quoted for that interpreter, whatever characters it holds.
std::string ShellQuoted(const std::string& path);

}  // namespace hzl
