#pragma once
// Authenticode signing for a release: the options, the checks of the signing
// setup before anything is built, and the signing of one PE file.
//
// One way to sign at a time:
//   --cert CERT.pem --key KEY.pem                 a key file (PEM)
//   --pkcs12 FILE.p12                             certificate and key in one file
//   --pkcs11-module LIB --key 'pkcs11:...' --cert CERT.pem
//                                                 a key that stays in a token or HSM
//   --sign-command 'CMD ARGS {}'                  a tool or service we do not drive
// with [--password-file FILE] (its first line: the key's or file's password, or
// the token's PIN), [--timestamp-url URL] (an RFC 3161 time stamp on every
// signature) and [--sign-timeout SECONDS] (how long the signing of one file,
// its time stamp included, may take; 60 s unless given). Secrets never reach a
// command line: osslsigncode reads the password file itself. The signer runs in
// a session of its own with standard input on the null device, so that it can
// never wait for a terminal; one that takes longer than its time is ended, and
// so is one running when a stop request comes (system/stop_request.h).
//
// After each signing the file must carry a signature that matches it
// (signature_stream.h), whoever made it.

#include <string>
#include <vector>

#include "runtime/exception.h"

namespace hzl {

// A signing setup hzl refuses before anything is built (exit 2).
RTL_DECLARE_EXCEPTION(ESigningRefused);

inline constexpr unsigned DefaultSignTimeoutSeconds = 60;
inline constexpr unsigned MaxSignTimeoutSeconds = 3600;

struct SigningOptions {
    std::string cert;          // --cert: the signer's certificate, PEM
    std::string key;           // --key: a PEM key file, or a pkcs11: URI with --pkcs11-module
    std::string pkcs12;        // --pkcs12
    std::string pkcs11Module;  // --pkcs11-module: the token's PKCS#11 library
    std::string signCommand;   // --sign-command, "{}" standing for the file
    std::string passwordFile;  // --password-file
    std::string timestampUrl;  // --timestamp-url
    std::string signTimeout;   // --sign-timeout, as given
    unsigned timeoutSeconds = DefaultSignTimeoutSeconds;  // what it says

    bool Signing() const { return !cert.empty() || !key.empty() || !pkcs12.empty() || !signCommand.empty(); }
    // Any of the options given, even without a way to sign (which CheckSigningSetup refuses).
    bool Requested() const {
        return Signing() || !pkcs11Module.empty() || !passwordFile.empty() || !timestampUrl.empty() ||
               !signTimeout.empty();
    }
};

// "--cert", "--key", ...: the options above, each taking a value.
const std::vector<std::string>& SigningOptionNames();

// Sets the option `name` (one of SigningOptionNames) to `value`; raises
// ESigningRefused for one given twice, an empty value or a time that is not a
// whole number of seconds from 1 to MaxSignTimeoutSeconds.
void SetSigningOption(SigningOptions& options, const std::string& name, const std::string& value);

// What CheckSigningSetup learnt, for the summary.
struct SigningSetup {
    std::string method;      // "PEM key file", "PKCS#12 file", "PKCS#11 token", "signing command"
    std::string validUntil;  // the certificate's end of validity; empty for a signing command
};

// Checks the combination of options and, for the ways that name a
// certificate, that it is valid now, allows code signing and belongs to the
// key; that the files can be read, and that an encrypted key comes with a
// password that opens it. Raises ESigningRefused naming what is wrong.
SigningSetup CheckSigningSetup(const SigningOptions& options);

// Signs the PE file at `path` in place and returns the time of the time stamp
// its signature carries, empty when it carries none (a signing command may add
// one of its own). Raises EHzlError naming the file and what failed, or what it
// waited for when the signer did not end in time, and EStopped on a stop
// request.
std::string SignPeFile(const SigningOptions& options, const std::string& path);

// What a build signed, as the signed files themselves say.
struct SignedFiles {
    unsigned count = 0;
    unsigned timeStamped = 0;
    void Add(const std::string& timeStamp) {
        ++count;
        if (!timeStamp.empty()) ++timeStamped;
    }
};

// The summary line: "signed: yes (Authenticode, SHA-256, PKCS#11 token), time
// stamps from URL", time stamps the signing command added, on some of the
// signatures only, or none, so that the signatures stop verifying when the
// certificate expires.
std::string SigningSummary(const SigningOptions& options, const SigningSetup& setup, const SignedFiles& files);

}  // namespace hzl
