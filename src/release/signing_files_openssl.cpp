// The checks of the signing files with OpenSSL's libcrypto: the certificate's
// validity and extended key usage, the key (decrypted with the password file
// when it is encrypted) against the certificate, the PKCS#12 file opened with
// its password. Nothing here prompts: a missing password is a refusal.

#include <openssl/bio.h>
#include <openssl/crypto.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdlib>
#include <cstring>
#include <memory>

#include "authenticode/signature_openssl_support.h"
#include "release/signing_platform.h"

namespace hzl {
namespace {

using Pkcs12Ptr = std::unique_ptr<PKCS12, Releaser<PKCS12, PKCS12_free>>;

// The buffer in ReadPassword adds two bytes, for the line feed and for the NUL that BIO_gets
// writes: a password of 1024 characters still fits with its line feed.
constexpr std::size_t MaxPasswordLength = 1024;

// Raises the refusal with `role` naming the option's file, so that callers need not test for null.
// CheckSigningFiles also uses it just to find out whether a file can be opened.
BioPtr OpenForReading(const std::string& path, const std::string& role) {
    BioPtr file(BIO_new_file(path.c_str(), "rb"));
    if (!file) throw ESigningRefused("the " + role + " " + path + " cannot be read");
    return file;
}

// The first line of the password file, without its line end.
std::string ReadPassword(const std::string& path) {
    BioPtr file = OpenForReading(path, "password file");
    char line[MaxPasswordLength + 2];
    const int length = BIO_gets(file.get(), line, sizeof line);
    // An empty file gives 0 and a failed read a negative length; both become an empty password,
    // which is refused below and not tried on the key.
    std::string password = length > 0 ? std::string(line, static_cast<std::size_t>(length)) : "";
    // The bytes on the stack are wiped once copied. OPENSSL_cleanse is used because a plain memset
    // of a buffer that is not read again may be optimised away.
    OPENSSL_cleanse(line, sizeof line);
    while (!password.empty() && (password.back() == '\n' || password.back() == '\r')) password.pop_back();
    if (password.empty()) throw ESigningRefused("the password file " + path + " holds no password on its first line");
    return password;
}

// Valid now and allowed to sign code; returns its end of validity.
std::string CheckCertificate(X509* certificate, const std::string& name) {
    // The comparison is positive for a time still ahead and negative for one that has passed,
    // hence the opposite signs for the start and the end of validity.
    if (X509_cmp_current_time(X509_get0_notBefore(certificate)) > 0)
        throw ESigningRefused("the certificate " + name + " is not valid yet: valid from " +
                              TimeText(X509_get0_notBefore(certificate)));
    if (X509_cmp_current_time(X509_get0_notAfter(certificate)) < 0)
        throw ESigningRefused("the certificate " + name + " has expired: valid until " +
                              TimeText(X509_get0_notAfter(certificate)));
    // The flag has to be tested as well: for a certificate without the extension, libcrypto
    // returns a usage with all bits set, which would pass the code-signing test.
    const bool hasUsage = (X509_get_extension_flags(certificate) & EXFLAG_XKUSAGE) != 0;
    if (!hasUsage || (X509_get_extended_key_usage(certificate) & XKU_CODE_SIGN) == 0)
        throw ESigningRefused("the certificate " + name + " does not allow code signing (no code-signing extended key usage)");
    return TimeText(X509_get0_notAfter(certificate));
}

X509Ptr ReadCertificate(const std::string& path) {
    BioPtr file = OpenForReading(path, "certificate");
    // Reads the first certificate in the file, so in a bundle the later ones are not looked at.
    X509Ptr certificate(PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr));
    if (!certificate) throw ESigningRefused("the certificate " + path + " holds no PEM certificate");
    return certificate;
}

// Carries the password into libcrypto's callback and brings back whether it was asked for, which
// lets ReadKey tell an encrypted key from a file that holds no key.
struct PasswordRequest {
    const std::string* password;  // null without a password file
    bool asked = false;
};

// Passing a callback also keeps libcrypto from its default one, which prompts on the terminal.
// Returning -1 makes the decryption fail, both without a password and for one longer than the
// buffer; the length is returned, so no NUL is needed.
int GivePassword(char* buffer, int size, int, void* data) {
    auto* const request = static_cast<PasswordRequest*>(data);
    request->asked = true;
    if (request->password == nullptr || request->password->size() > static_cast<std::size_t>(size)) return -1;
    std::memcpy(buffer, request->password->data(), request->password->size());
    return static_cast<int>(request->password->size());
}

KeyPtr ReadKey(const std::string& path, const std::string* password, const std::string& passwordFile) {
    BioPtr file = OpenForReading(path, "key");
    PasswordRequest request{password};
    KeyPtr key(PEM_read_bio_PrivateKey(file.get(), nullptr, GivePassword, &request));
    ERR_clear_error();
    if (key) return key;
    // The cause follows from two facts: asked without a password means an encrypted key, asked
    // with one means a password that did not work, and not asked means that no encrypted key was
    // reached.
    if (request.asked && password == nullptr)
        throw ESigningRefused("the key " + path + " is encrypted and needs --password-file");
    if (request.asked) throw ESigningRefused("the password in " + passwordFile + " does not open the key " + path);
    throw ESigningRefused("the key " + path + " holds no PEM private key");
}

void CheckPair(X509* certificate, EVP_PKEY* key, const std::string& certificateName, const std::string& keyName) {
    if (X509_check_private_key(certificate, key) != 1) {
        ERR_clear_error();
        throw ESigningRefused("the key " + keyName + " does not belong to the certificate " + certificateName);
    }
}

std::string CheckPkcs12(const std::string& path, const std::string* password, const std::string& passwordFile) {
    BioPtr file = OpenForReading(path, "PKCS#12 file");
    Pkcs12Ptr p12(d2i_PKCS12_bio(file.get(), nullptr));
    if (!p12) throw ESigningRefused("the PKCS#12 file " + path + " is not one");
    const char* const secret = password != nullptr ? password->c_str() : "";
    // PKCS#12 treats an empty password and no password as different, and files of both kinds
    // exist, so without a password file both are tried. A given password is tried alone.
    // PKCS12_parse below makes the same distinction itself when it gets an empty text.
    if (PKCS12_verify_mac(p12.get(), secret, -1) != 1 && (password != nullptr || PKCS12_verify_mac(p12.get(), nullptr, 0) != 1)) {
        ERR_clear_error();
        if (password == nullptr) throw ESigningRefused("the PKCS#12 file " + path + " is protected and needs --password-file");
        throw ESigningRefused("the password in " + passwordFile + " does not open the PKCS#12 file " + path);
    }
    EVP_PKEY* keyOut = nullptr;
    X509* certificateOut = nullptr;
    const int parsed = PKCS12_parse(p12.get(), secret, &keyOut, &certificateOut, nullptr);
    // The caller owns what PKCS12_parse hands out, so both are wrapped before the first test that
    // may throw. Parsing can succeed without finding a key or certificate, which is why the
    // pointers are tested too.
    KeyPtr key(keyOut);
    X509Ptr certificate(certificateOut);
    ERR_clear_error();
    if (parsed != 1 || !key || !certificate)
        throw ESigningRefused("the PKCS#12 file " + path + " does not hold a key with its certificate");
    const std::string validUntil = CheckCertificate(certificate.get(), "in " + path);
    CheckPair(certificate.get(), key.get(), "in " + path, "in " + path);
    return validUntil;
}

// osslsigncode reaches a token through OpenSSL's PKCS#11 engine, which
// libcrypto loads by name from OPENSSL_ENGINES, else from its own engine folder.
void CheckPkcs11Engine() {
    std::string folder;
    if (const char* const configured = std::getenv("OPENSSL_ENGINES"); configured != nullptr && *configured != '\0') {
        folder = configured;
    } else {
        const std::string built = OpenSSL_version(OPENSSL_ENGINES_DIR);  // ENGINESDIR: "/usr/lib/..."
        const std::size_t open = built.find('"'), close = built.rfind('"');
        // Takes the text between the first and the last quote: ENGINESDIR: "/usr/lib/x" gives
        // /usr/lib/x. With a single quote mark both positions are equal and the folder stays
        // empty.
        if (open != std::string::npos && close > open) folder = built.substr(open + 1, close - open - 1);
    }
    // Opening the file shows that the engine is there and readable; it is not loaded.
    BioPtr engine(BIO_new_file((folder + "/pkcs11.so").c_str(), "rb"));
    if (!engine)
        throw ESigningRefused("--pkcs11-module needs OpenSSL's PKCS#11 engine, which is not in " + folder +
                              ": install the package libengine-pkcs11-openssl");
}

}  // namespace

std::string CheckSigningFiles(const SigningOptions& options) {
    std::string password;
    const bool hasPassword = !options.passwordFile.empty();
    // Read for a token as well, although its branch below does not try the PIN, so that an
    // unreadable or empty password file is refused at once.
    if (hasPassword) password = ReadPassword(options.passwordFile);
    const std::string* const given = hasPassword ? &password : nullptr;
    // Declared after `password` and therefore destroyed before it, on a return as well as on an
    // exception, while the text is still there to be wiped.
    struct Wipe {
        std::string& text;
        ~Wipe() { OPENSSL_cleanse(text.data(), text.size()); }
    } wipe{password};

    // Comes first because CheckSigningSetup allows no --cert beside a PKCS#12 file, so `cert` is
    // empty here and could not be read.
    if (!options.pkcs12.empty()) return CheckPkcs12(options.pkcs12, given, options.passwordFile);
    X509Ptr certificate = ReadCertificate(options.cert);
    const std::string validUntil = CheckCertificate(certificate.get(), options.cert);
    if (!options.pkcs11Module.empty()) {
        // The key stays in the token; that it belongs to the certificate shows
        // when the signature made with it is checked.
        OpenForReading(options.pkcs11Module, "PKCS#11 module");
        CheckPkcs11Engine();
        return validUntil;
    }
    KeyPtr key = ReadKey(options.key, given, options.passwordFile);
    CheckPair(certificate.get(), key.get(), options.cert, options.key);
    return validUntil;
}

}  // namespace hzl
