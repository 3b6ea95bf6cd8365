/*
 * Signs a throwaway copy of a program to find out whether a token setup works, and turns the
 * signer's failure text into a message about the option concerned. TryTokenSigning runs the trial
 * through SignedSources; a failure's message goes through TokenRefusal, which tests it for known
 * phrases in a fixed order and takes the first match.
 */
#include "release/signing_trial.h"

#include <initializer_list>

#include "release/signing_sources.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

bool SaysAnyOf(const std::string& message, std::initializer_list<const char*> words) {
    for (const char* word : words)
        if (message.find(word) != std::string::npos) return true;
    return false;
}

// The failure told in terms of the options, from what the signer and the
// PKCS#11 engine said; the PIN comes first, as a refused login also fails the
// loading of the key.
std::string TokenRefusal(const SigningOptions& options, const std::string& failure) {
    if (SaysAnyOf(failure, {"No PIN code was entered"})) return "the token asks for its PIN: give it with --password-file";
    // Tested before the refused login below: a message holding both "PIN_LOCKED" and "Login
    // failed" is reported as locked, not as a wrong PIN.
    if (SaysAnyOf(failure, {"PIN locked", "PIN_LOCKED"}))
        return "the token's PIN is locked: the token refuses every PIN until it is unlocked";
    if (SaysAnyOf(failure, {"Login failed", "PIN incorrect", "PIN_INCORRECT"}))
        return "the token refuses the PIN in --password-file " + options.passwordFile;
    if (SaysAnyOf(failure, {"No matching initialized token"}))
        return "--key " + options.key + ": --pkcs11-module " + options.pkcs11Module +
               " finds no token of that label (token=)";
    if (SaysAnyOf(failure, {"private key was not found", "failed loading private key", "Failed to load private key"}))
        return "--key " + options.key + ": the token holds no such private key (object=, id=)";
    if (SaysAnyOf(failure, {"consistency of a private key", "key values mismatch"}))
        return "--cert " + options.cert + " is not the certificate of the key --key " + options.key;
    // No known phrase: all three options are named and the signer's own text is passed on whole.
    return "a trial signing with --pkcs11-module " + options.pkcs11Module + ", --key " + options.key + " and --cert " +
           options.cert + " failed: " + failure;
}

}  // namespace

void TryTokenSigning(const SigningOptions& options, const std::string& program) {
    if (options.pkcs11Module.empty()) return;
    try {
        // Declared inside the try block, so that it is destroyed, and its copy with it, before the
        // handler builds the refusal.
        SignedSources scratch(options);
        scratch.TryOn(program);
    } catch (const EHzlError& failure) {
        throw ESigningRefused(TokenRefusal(options, failure.Message()));
    }
}

}  // namespace hzl
