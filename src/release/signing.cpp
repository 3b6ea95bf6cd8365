/*
 * Turns the signing options into one agreed way to sign, then signs PE files in place with it.
 * SetSigningOption fills the options one at a time, CheckSigningSetup refuses mixed or incomplete
 * ones, and what it learnt later words SigningSummary. SignPeFile does not repeat those checks, so
 * the setup check has to come first. It runs either osslsigncode, whose output goes to a new file
 * that is then moved over the old one, or the user's own command, which works on the file itself.
 * Either way the signature is read back from the file afterwards, as an exit status of 0 is not
 * taken as proof.
 */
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
// ("Failed") and notes on what it loaded tell nothing about the cause, and its
// advice ("Use the "-t" option ...") names options of its own, not hzl's.
std::string TellingLines(const std::string& said) {
    constexpr int MaxLines = 3;
    std::string text;
    int lines = 0;
    for (std::size_t at = 0; at < said.size() && lines < MaxLines;) {
        std::size_t end = said.find('\n', at);
        if (end == std::string::npos) end = said.size();
        std::string line = said.substr(at, end - at);
        // Moves on before the line is judged, so that a skipped line cannot hold up the loop.
        // After a last line without a line feed, `at` is size + 1 and the loop ends.
        at = end + 1;
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.pop_back();
        if (line.empty() || line == "Failed" || line.rfind("Engine ", 0) == 0 || line.rfind("Use the ", 0) == 0)
            continue;
        // The separator goes by lines kept, not lines read: "Engine a\nbad key\nFailed\r\nno file"
        // becomes "bad key; no file", and skipped lines do not use up the limit of three.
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

// Returns for exit status 0 and raises for the rest. A negative status means the signer did not
// exit normally and has no number worth showing. With status 1 and "bad key" on standard error the
// message reads "app.exe: signing failed (exit 1): bad key".
void CheckResult(const SignerResult& result, const std::string& what, const std::string& path) {
    if (result.exitStatus != 0)
        throw EHzlError(path + ": " + what + " failed (" +
                        (result.exitStatus < 0 ? std::string("killed") : "exit " + std::to_string(result.exitStatus)) +
                        "): " + SignerOutput(result));
}

// `command` with each "{}" replaced by the quoted path.
std::string CommandFor(const std::string& command, const std::string& path) {
    std::string text;
    // For "sign {} now" the first mark is at 5, so "sign " and the quoted path are appended and
    // `at` becomes 7; the next search finds nothing and " now" completes the text. The search runs
    // over `command` alone, so a "{}" within the path itself is not replaced again.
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
    // The value is put on a command line as it stands, so anything but plain digits, such as "-5"
    // or "1.5", counts as not set instead of raising an error. OsslsigncodeArguments then leaves
    // out -time.
    if (value == nullptr || *value == '\0' || std::strlen(value) > 12) return "";
    for (const char* c = value; *c != '\0'; ++c)
        if (*c < '0' || *c > '9') return "";
    return value;
}

// Builds the run for the ways that osslsigncode drives itself; SignPeFile calls it when there is
// no signing command. Every value is an argument of its own, so paths are not quoted here as
// CommandFor must do.
std::vector<std::string> OsslsigncodeArguments(const SigningOptions& options) {
    std::vector<std::string> arguments = {"osslsigncode", "sign", "-h", "sha256"};
    if (!options.pkcs12.empty()) {
        arguments.insert(arguments.end(), {"-pkcs12", options.pkcs12});
    } else if (!options.pkcs11Module.empty()) {
        // Tested before the plain key file, because `key` is set here too: it then holds a pkcs11:
        // URI and would otherwise be passed on as the path of a PEM file.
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
    // Eight random bytes allow 2^64 names. The suffix is appended to the whole path, so the new
    // file lies in the same folder and moving it over `path` does not have to cross file systems.
    std::uint8_t random[8];
    FillRandom(random, sizeof random);
    return path + ".signed-" + LowerHex(random);
}

// Runs osslsigncode with `arguments` from `path` to a new file beside it, then
// moves that over `path`.
void RewriteWith(std::vector<std::string> arguments, const std::string& what, const std::string& path,
                 const SignerLimit& limit) {
    const std::string written = UnguessableNameBeside(path);
    // Checked before the try block, so that the clean-up there cannot delete a file that this run
    // did not make.
    if (QueryFile(written).exists) throw EHzlError(written + ": is in the way of the signed file");
    arguments.insert(arguments.end(), {"-in", path, "-out", written});
    try {
        CheckResult(RunSigner(arguments, limit), what, path);
        // Reached after the signer has reported success, so until then `path` keeps its old
        // content. A failure of the signer or of the move, a timeout included, removes the partial
        // file and passes the exception on unchanged.
        MoveIntoPlace(written, path);
    } catch (...) {
        std::remove(written.c_str());
        throw;
    }
}

// Refuses a setup whose signer is not installed, naming the package, so that
// a build does not fail at its end for want of it.
void RequireOsslsigncode(const std::string& way) {
    if (!ProgramOnPath("osslsigncode"))
        throw ESigningRefused(way + " runs osslsigncode, which is not on PATH: install the package osslsigncode");
}

unsigned ParseSignTimeout(const std::string& text) {
    // The limit of four characters keeps std::stoul from overflowing, and the digit test keeps out
    // the signs and spaces it would accept. Text that fails either test becomes 0 and is refused
    // with the range check: "3600" passes, "3601", "0" and "1m" do not.
    const bool digits = !text.empty() && text.size() <= 4 && text.find_first_not_of("0123456789") == std::string::npos;
    const unsigned seconds = digits ? static_cast<unsigned>(std::stoul(text)) : 0;
    if (seconds < 1 || seconds > MaxSignTimeoutSeconds)
        throw ESigningRefused("--sign-timeout " + text + ": not a number of seconds from 1 to " +
                              std::to_string(MaxSignTimeoutSeconds));
    return seconds;
}

}  // namespace

// Kept apart from the code that runs the signer, so that the wording is the same on each platform.
// The seconds named are the whole allowance for the file, even when an earlier run had used part
// of it.
void ThrowSignerTimedOut(const SignerLimit& limit) {
    throw EHzlError(limit.task + ": no end within " + std::to_string(limit.seconds) +
                    " s (--sign-timeout); it was stopped");
}

const std::vector<std::string>& SigningOptionNames() {
    // The order is shared with `fields` in SetSigningOption, which pairs names and members by
    // index. An option added or moved here needs the same change there.
    static const std::vector<std::string> names = {"--cert",          "--key",           "--pkcs12",
                                                   "--pkcs11-module", "--sign-command",  "--password-file",
                                                   "--timestamp-url", "--sign-timeout"};
    return names;
}

void SetSigningOption(SigningOptions& options, const std::string& name, const std::string& value) {
    std::string* const fields[] = {&options.cert,         &options.key,          &options.pkcs12,
                                   &options.pkcs11Module, &options.signCommand,  &options.passwordFile,
                                   &options.timestampUrl, &options.signTimeout};
    const std::vector<std::string>& names = SigningOptionNames();
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i] != name) continue;
        // An empty member is the mark of an option not given yet, so an empty value has to be
        // refused: stored, it would look like no option at all, and a second use would go
        // unnoticed.
        if (value.empty()) throw ESigningRefused(name + " needs a value");
        if (!fields[i]->empty()) throw ESigningRefused(name + " is given twice");
        *fields[i] = value;
        if (fields[i] == &options.signTimeout) options.timeoutSeconds = ParseSignTimeout(value);
        return;
    }
    throw ESigningRefused("unknown signing option " + name);
}

SigningSetup CheckSigningSetup(const SigningOptions& options) {
    // With a PKCS#11 module, --key names the key in the token and belongs to that way. Counting it
    // as a key file too would make --pkcs11-module with --key two ways and refuse a valid setup.
    const bool keyFile = !options.key.empty() && options.pkcs11Module.empty();
    const int ways = (keyFile ? 1 : 0) + (!options.pkcs12.empty() ? 1 : 0) + (!options.pkcs11Module.empty() ? 1 : 0) +
                     (!options.signCommand.empty() ? 1 : 0);
    // A module counts as a way even without its key, so what can be left here is a certificate, a
    // password file, a time stamp URL or a timeout without anything to sign with.
    if (ways == 0) {
        if (!options.cert.empty()) throw ESigningRefused("--cert needs --key, or --pkcs11-module and --key");
        throw ESigningRefused("--password-file, --timestamp-url and --sign-timeout sign, and need a way to sign");
    }
    if (ways > 1)
        throw ESigningRefused(
            "sign one way: --cert and --key, --pkcs12, --pkcs11-module with --key and --cert, or --sign-command");
    SigningSetup setup;
    if (!options.signCommand.empty()) {
        if (options.signCommand.find("{}") == std::string::npos)
            throw ESigningRefused("--sign-command needs {} where the file's path goes");
        // --key and --pkcs11-module need no test here: beside a signing command they made `ways` 2
        // and were refused above. The same holds for --key with --pkcs12 below.
        if (!options.cert.empty() || !options.passwordFile.empty())
            throw ESigningRefused("--sign-command signs on its own: it takes no --cert or --password-file");
        setup.method = "signing command";
        // The command makes the signature, but SignPeFile adds the time stamp with osslsigncode
        // afterwards, so the program is needed in this case too. `validUntil` stays empty, as no
        // certificate is read.
        if (!options.timestampUrl.empty()) RequireOsslsigncode("--timestamp-url");
        return setup;
    }
    if (!options.pkcs12.empty()) {
        if (!options.cert.empty()) throw ESigningRefused("--pkcs12 holds the certificate: it takes no --cert");
        setup.method = "PKCS#12 file";
    } else if (!options.pkcs11Module.empty()) {
        // A missing --key is caught here as well, since an empty text does not start with
        // "pkcs11:".
        if (options.key.rfind("pkcs11:", 0) != 0)
            throw ESigningRefused("--pkcs11-module needs --key with a pkcs11: URI of the key in the token");
        if (options.cert.empty()) throw ESigningRefused("--pkcs11-module needs --cert, the key's certificate");
        setup.method = "PKCS#11 token";
    } else {
        if (options.cert.empty()) throw ESigningRefused("--key needs --cert, its certificate");
        setup.method = "PEM key file";
    }
    setup.validUntil = CheckSigningFiles(options);
    RequireOsslsigncode("signing with a " + setup.method);
    return setup;
}

std::string SignPeFile(const SigningOptions& options, const std::string& path) {
    // One deadline for the file, whatever runs it takes.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(options.timeoutSeconds);
    // Both runs get the same time point, not a fresh allowance: of 60 s, a signing command that
    // takes 50 leaves 10 for the time stamp. The steady clock keeps changes of the system time
    // from moving the deadline.
    const auto limit = [&](const std::string& task) { return SignerLimit{deadline, options.timeoutSeconds, path + ": " + task}; };
    const std::string stamp = options.timestampUrl.empty() ? "" : ", time stamp from " + options.timestampUrl;
    if (options.signCommand.empty()) {
        RewriteWith(OsslsigncodeArguments(options), "signing", path, limit("signing with osslsigncode" + stamp));
    } else {
        CheckResult(RunSignCommand(CommandFor(options.signCommand, path), limit("the signing command")),
                    "the signing command", path);
        // Has to follow the command, as osslsigncode's "add" puts the time stamp on a signature
        // that is already there.
        if (!options.timestampUrl.empty())
            RewriteWith({"osslsigncode", "add", "-ts", options.timestampUrl}, "the time stamp", path,
                        limit("the time stamp from " + options.timestampUrl));
    }
    // Reads the file as it now stands, whoever signed it. A command may exit with 0 and leave the
    // file unsigned, or leave a signature that does not match; both are raised as errors here.
    const SignatureCheck check = CheckFileSignature(path);
    if (check.verdict == SignatureCheck::Verdict::Unsigned || check.verdict == SignatureCheck::Verdict::NotProgram)
        throw EHzlError(path + ": carries no signature after signing");
    if (check.verdict != SignatureCheck::Verdict::Matches) throw EHzlError(path + ": " + VerdictText(check));
    // A missing time stamp is an error when a URL was given. Without one it is a normal result,
    // returned as an empty text that SignedFiles counts as not stamped.
    if (!options.timestampUrl.empty() && check.signature.timeStamp.empty())
        throw EHzlError(path + ": carries no time stamp after signing");
    return check.signature.timeStamp;
}

std::string SigningSummary(const SigningOptions& options, const SigningSetup& setup, const SignedFiles& files) {
    const std::string text = "signed: yes (Authenticode, SHA-256, " + setup.method + ")";
    const std::string expiry = setup.validUntil.empty() ? "" : " (" + setup.validUntil + ")";
    // The cases go from none to some to all. With 3 signatures, 0 stamped ends in the first, 2 in
    // the second ("2 of 3") and 3 below, where the URL decides whom the stamps are credited to.
    if (files.timeStamped == 0)
        return text + ", no time stamp: the signatures stop verifying when the certificate expires" + expiry;
    if (files.timeStamped < files.count)
        return text + ", time stamps on " + std::to_string(files.timeStamped) + " of " + std::to_string(files.count) +
               " signatures: the others stop verifying when the certificate expires" + expiry;
    if (!options.timestampUrl.empty()) return text + ", time stamps from " + options.timestampUrl;
    return text + ", time stamps on every signature, from the signing command";
}

}  // namespace hzl
