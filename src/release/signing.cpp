#include "release/signing.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "authenticode/signature_stream.h"
#include "release/signing_platform.h"
#include "system/hex_text.h"
#include "system/host_system.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

// The first lines of `said` that say something: a signer's own verdict
// ("Failed") and notes on what it loaded tell nothing about the cause.
std::string TellingLines(const std::string& said) {
    constexpr int MaxLines = 3;
    std::string text;
    int lines = 0;
    for (std::size_t at = 0; at < said.size() && lines < MaxLines;) {
        std::size_t end = said.find('\n', at);
        if (end == std::string::npos) end = said.size();
        std::string line = said.substr(at, end - at);
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty() || line == "Failed" || line.rfind("Engine ", 0) == 0) continue;
        text += (lines++ == 0 ? "" : "; ") + line;
    }
    return text;
}

// What the signer said, from its standard error first: there a tool says why it
// failed, while its output may be notes on its progress.
std::string SignerOutput(const SignerResult& result) {
    std::string text = TellingLines(result.errors);
    if (text.empty()) text = TellingLines(result.output);
    return text.empty() ? "(no message)" : text;
}

void CheckResult(const SignerResult& result, const std::string& what, const std::string& path) {
    if (result.exitStatus != 0)
        throw EHzlError(path + ": " + what + " failed (" +
                        (result.exitStatus < 0 ? std::string("killed") : "exit " + std::to_string(result.exitStatus)) +
                        "): " + SignerOutput(result));
}

// `command` with each "{}" replaced by the quoted path.
std::string CommandFor(const std::string& command, const std::string& path) {
    std::string text;
    for (std::size_t at = 0;;) {
        const std::size_t mark = command.find("{}", at);
        if (mark == std::string::npos) return text + command.substr(at);
        text += command.substr(at, mark - at) + ShellQuoted(path);
        at = mark + 2;
    }
}

// SOURCE_DATE_EPOCH when it holds a number of seconds, else empty.
std::string SourceDateEpoch() {
    const char* const value = std::getenv("SOURCE_DATE_EPOCH");
    if (value == nullptr || *value == '\0' || std::strlen(value) > 12) return "";
    for (const char* c = value; *c != '\0'; ++c)
        if (*c < '0' || *c > '9') return "";
    return value;
}

std::vector<std::string> OsslsigncodeArguments(const SigningOptions& options) {
    std::vector<std::string> arguments = {"osslsigncode", "sign", "-h", "sha256"};
    if (!options.pkcs12.empty()) {
        arguments.insert(arguments.end(), {"-pkcs12", options.pkcs12});
    } else if (!options.pkcs11Module.empty()) {
        arguments.insert(arguments.end(), {"-pkcs11module", options.pkcs11Module, "-certs", options.cert, "-key", options.key});
    } else {
        arguments.insert(arguments.end(), {"-certs", options.cert, "-key", options.key});
    }
    if (!options.passwordFile.empty()) arguments.insert(arguments.end(), {"-readpass", options.passwordFile});
    if (!options.timestampUrl.empty()) {
        arguments.insert(arguments.end(), {"-ts", options.timestampUrl});
    } else if (const std::string epoch = SourceDateEpoch(); !epoch.empty()) {
        // Without a time stamp the signing time is the source date when one is
        // set, so that the same input and key give the same bytes.
        arguments.insert(arguments.end(), {"-time", epoch});
    }
    return arguments;
}

// A name beside `path` that nobody can know beforehand, for osslsigncode's
// output, which it creates itself.
std::string UnguessableNameBeside(const std::string& path) {
    std::uint8_t random[8];
    FillRandom(random, sizeof random);
    return path + ".signed-" + LowerHex(random);
}

// Runs osslsigncode with `arguments` from `path` to a new file beside it, then
// moves that over `path`.
void RewriteWith(std::vector<std::string> arguments, const std::string& what, const std::string& path) {
    const std::string written = UnguessableNameBeside(path);
    if (QueryFile(written).exists) throw EHzlError(written + ": is in the way of the signed file");
    arguments.insert(arguments.end(), {"-in", path, "-out", written});
    try {
        CheckResult(RunSigner(arguments), what, path);
        MoveIntoPlace(written, path);
    } catch (...) {
        std::remove(written.c_str());
        throw;
    }
}

}  // namespace

const std::vector<std::string>& SigningOptionNames() {
    static const std::vector<std::string> names = {"--cert",         "--key",           "--pkcs12",       "--pkcs11-module",
                                                   "--sign-command", "--password-file", "--timestamp-url"};
    return names;
}

void SetSigningOption(SigningOptions& options, const std::string& name, const std::string& value) {
    std::string* const fields[] = {&options.cert,         &options.key,          &options.pkcs12, &options.pkcs11Module,
                                   &options.signCommand, &options.passwordFile, &options.timestampUrl};
    const std::vector<std::string>& names = SigningOptionNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] != name) continue;
        if (value.empty()) throw ESigningRefused(name + " needs a value");
        if (!fields[i]->empty()) throw ESigningRefused(name + " is given twice");
        *fields[i] = value;
        return;
    }
    throw ESigningRefused("unknown signing option " + name);
}

SigningSetup CheckSigningSetup(const SigningOptions& options) {
    const bool keyFile = !options.key.empty() && options.pkcs11Module.empty();
    const int ways = (keyFile ? 1 : 0) + (!options.pkcs12.empty() ? 1 : 0) + (!options.pkcs11Module.empty() ? 1 : 0) +
                     (!options.signCommand.empty() ? 1 : 0);
    if (ways == 0) {
        if (!options.cert.empty()) throw ESigningRefused("--cert needs --key, or --pkcs11-module and --key");
        throw ESigningRefused("--password-file and --timestamp-url sign, and need a way to sign");
    }
    if (ways > 1)
        throw ESigningRefused(
            "sign one way: --cert and --key, --pkcs12, --pkcs11-module with --key and --cert, or --sign-command");
    SigningSetup setup;
    if (!options.signCommand.empty()) {
        if (options.signCommand.find("{}") == std::string::npos)
            throw ESigningRefused("--sign-command needs {} where the file's path goes");
        if (!options.cert.empty() || !options.passwordFile.empty())
            throw ESigningRefused("--sign-command signs on its own: it takes no --cert or --password-file");
        setup.method = "signing command";
        return setup;
    }
    if (!options.pkcs12.empty()) {
        if (!options.cert.empty()) throw ESigningRefused("--pkcs12 holds the certificate: it takes no --cert");
        setup.method = "PKCS#12 file";
    } else if (!options.pkcs11Module.empty()) {
        if (options.key.rfind("pkcs11:", 0) != 0)
            throw ESigningRefused("--pkcs11-module needs --key with a pkcs11: URI of the key in the token");
        if (options.cert.empty()) throw ESigningRefused("--pkcs11-module needs --cert, the key's certificate");
        setup.method = "PKCS#11 token";
    } else {
        if (options.cert.empty()) throw ESigningRefused("--key needs --cert, its certificate");
        setup.method = "PEM key file";
    }
    setup.validUntil = CheckSigningFiles(options);
    return setup;
}

void SignPeFile(const SigningOptions& options, const std::string& path) {
    if (options.signCommand.empty()) {
        RewriteWith(OsslsigncodeArguments(options), "signing", path);
    } else {
        CheckResult(RunSignCommand(CommandFor(options.signCommand, path)), "the signing command", path);
        if (!options.timestampUrl.empty())
            RewriteWith({"osslsigncode", "add", "-ts", options.timestampUrl}, "the time stamp", path);
    }
    const SignatureCheck check = CheckFileSignature(path);
    if (check.verdict == SignatureCheck::Verdict::Unsigned || check.verdict == SignatureCheck::Verdict::NotProgram)
        throw EHzlError(path + ": carries no signature after signing");
    if (check.verdict != SignatureCheck::Verdict::Matches) throw EHzlError(path + ": " + VerdictText(check));
    if (!options.timestampUrl.empty() && check.signature.timeStamp.empty())
        throw EHzlError(path + ": carries no time stamp after signing");
}

std::string SigningSummary(const SigningOptions& options, const SigningSetup& setup) {
    std::string text = "signed: yes (Authenticode, SHA-256, " + setup.method + ")";
    if (!options.timestampUrl.empty()) return text + ", time stamps from " + options.timestampUrl;
    return text + ", no time stamp: the signatures stop verifying when the certificate expires" +
           (setup.validUntil.empty() ? "" : " (" + setup.validUntil + ")");
}

}  // namespace hzl
