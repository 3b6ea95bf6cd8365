#include "test_pki.h"

#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/rsa.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>

namespace signing_test {
namespace {

void Require(bool done, const std::string& what) {
    if (!done) throw std::runtime_error("test PKI: " + what + " failed");
}

// `value` is in the syntax of OpenSSL's configuration files, where a leading "critical," marks the
// extension as critical. X509_add_ext stores a copy, so the extension made here is freed
// afterwards.
void AddExtension(X509* certificate, X509* issuer, int nid, const std::string& value) {
    X509V3_CTX context;
    X509V3_set_ctx(&context, issuer, certificate, nullptr, nullptr, 0);
    X509_EXTENSION* const extension = X509V3_EXT_conf_nid(nullptr, &context, nid, value.c_str());
    Require(extension != nullptr && X509_add_ext(certificate, extension, -1) == 1, "adding extension " + value);
    X509_EXTENSION_free(extension);
}

// The result is unfinished: the caller sets the issuer, adds extensions, signs last and frees it.
X509* NewCertificate(long serial, const std::string& commonName, EVP_PKEY* key, long fromDays, long untilDays) {
    X509* const certificate = X509_new();
    // Versions count from zero, so 2 means X.509 version 3, the one that allows extensions.
    X509_set_version(certificate, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(certificate), serial);
    // The offset is in seconds from now: -2 days gives -172800, a time in the past.
    X509_gmtime_adj(X509_getm_notBefore(certificate), fromDays * 86400);
    X509_gmtime_adj(X509_getm_notAfter(certificate), untilDays * 86400);
    X509_NAME* const name = X509_get_subject_name(certificate);
    X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Vendra Test"), -1, -1, 0);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                               -1, 0);
    X509_set_pubkey(certificate, key);
    return certificate;
}

template <typename Write>
void WriteWith(const std::string& path, Write write) {
    std::FILE* const file = std::fopen(path.c_str(), "wb");
    Require(file != nullptr, "creating " + path);
    const bool written = write(file);
    // fclose stands first so that the file is closed even when the write failed. It also flushes,
    // so an error that shows only then, such as a full disk, counts as well.
    Require(std::fclose(file) == 0 && written, "writing " + path);
}

}  // namespace

TestPki::TestPki(std::string folder) : folder_(std::move(folder)) {
    std::filesystem::create_directories(folder_);
    authorityKey_ = NewKey();
    // Starts two days back, so a certificate with the default start of one day back lies within
    // the authority's own validity. It takes serial 1 and the issued ones go on from 2.
    authority_ = NewCertificate(serial_++, "Vendra Test Authority", authorityKey_, -2, 3650);
    X509_set_issuer_name(authority_, X509_get_subject_name(authority_));
    AddExtension(authority_, authority_, NID_basic_constraints, "critical,CA:TRUE");
    AddExtension(authority_, authority_, NID_key_usage, "critical,keyCertSign,cRLSign");
    // X509_sign returns the signature's length, hence the comparison with zero. It has to follow
    // the extensions, since the signature covers them.
    Require(X509_sign(authority_, authorityKey_, EVP_sha256()) > 0, "signing the authority");
    WriteWith(AuthorityCertificate(), [&](std::FILE* file) { return PEM_write_X509(file, authority_) == 1; });
}

TestPki::~TestPki() {
    X509_free(authority_);
    EVP_PKEY_free(authorityKey_);
}

EVP_PKEY* TestPki::NewKey() {
    EVP_PKEY* const key = EVP_RSA_gen(2048);
    Require(key != nullptr, "making an RSA key");
    return key;
}

// Only the public half of `key` goes into the certificate, so a public key read from a token
// serves as well. The caller keeps ownership.
std::string TestPki::IssueCertificate(const std::string& name, EVP_PKEY* key, const CertificateTerms& terms) {
    X509* const certificate = NewCertificate(serial_++, terms.commonName, key, terms.validFromDays, terms.validUntilDays);
    X509_set_issuer_name(certificate, X509_get_subject_name(authority_));
    AddExtension(certificate, authority_, NID_basic_constraints, "CA:FALSE");
    AddExtension(certificate, authority_, NID_key_usage, "critical,digitalSignature");
    // `critical` matters only when there is a usage: with "timeStamping" it yields
    // "critical,timeStamping".
    if (!terms.extendedKeyUsage.empty())
        AddExtension(certificate, authority_, NID_ext_key_usage,
                     (terms.critical ? "critical," : "") + terms.extendedKeyUsage);
    Require(X509_sign(certificate, authorityKey_, EVP_sha256()) > 0, "signing " + name);
    const std::string path = PathOf(name + ".crt");
    WriteWith(path, [&](std::FILE* file) { return PEM_write_X509(file, certificate) == 1; });
    X509_free(certificate);
    return path;
}

std::string TestPki::WriteKey(const std::string& name, EVP_PKEY* key, const std::string& password) {
    const std::string path = PathOf(name + ".key");
    WriteWith(path, [&](std::FILE* file) {
        // Without a cipher the key is written in the clear and the password is not used.
        return PEM_write_PrivateKey(file, key, password.empty() ? nullptr : EVP_aes_256_cbc(),
                                    reinterpret_cast<const unsigned char*>(password.data()),
                                    static_cast<int>(password.size()), nullptr, nullptr) == 1;
    });
    return path;
}

std::string TestPki::WritePkcs12(const std::string& name, EVP_PKEY* key, const std::string& certificatePath,
                                 const std::string& password) {
    std::FILE* const in = std::fopen(certificatePath.c_str(), "rb");
    Require(in != nullptr, "reading " + certificatePath);
    X509* const certificate = PEM_read_X509(in, nullptr, nullptr, nullptr);
    std::fclose(in);
    Require(certificate != nullptr, "reading " + certificatePath);
    // Bag by bag rather than with PKCS12_create, which refuses a key that is not
    // the certificate's: the tests need such a file too.
    STACK_OF(PKCS12_SAFEBAG)* certificateBags = nullptr;
    STACK_OF(PKCS12_SAFEBAG)* keyBags = nullptr;
    STACK_OF(PKCS7)* safes = nullptr;
    const bool bagged = PKCS12_add_cert(&certificateBags, certificate) != nullptr &&
                        PKCS12_add_key(&keyBags, key, 0, PKCS12_DEFAULT_ITER, -1, password.c_str()) != nullptr &&
                        PKCS12_add_safe(&safes, certificateBags, -1, PKCS12_DEFAULT_ITER, password.c_str()) == 1 &&
                        PKCS12_add_safe(&safes, keyBags, -1, 0, nullptr) == 1;
    X509_free(certificate);
    sk_PKCS12_SAFEBAG_pop_free(certificateBags, PKCS12_SAFEBAG_free);
    sk_PKCS12_SAFEBAG_pop_free(keyBags, PKCS12_SAFEBAG_free);
    PKCS12* const p12 = bagged ? PKCS12_add_safes(safes, 0) : nullptr;
    sk_PKCS7_pop_free(safes, PKCS7_free);
    Require(p12 != nullptr && PKCS12_set_mac(p12, password.c_str(), -1, nullptr, 0, PKCS12_DEFAULT_ITER, nullptr) == 1,
            "making " + name + ".p12");
    const std::string path = PathOf(name + ".p12");
    WriteWith(path, [&](std::FILE* file) { return i2d_PKCS12_fp(file, p12) == 1; });
    PKCS12_free(p12);
    return path;
}

std::string TestPki::WriteText(const std::string& name, const std::string& text) {
    const std::string path = PathOf(name);
    WriteWith(path, [&](std::FILE* file) { return std::fwrite(text.data(), 1, text.size(), file) == text.size(); });
    return path;
}

// Expects a DER SubjectPublicKeyInfo. The caller frees the key.
EVP_PKEY* ReadPublicKey(const std::string& derPath) {
    std::FILE* const file = std::fopen(derPath.c_str(), "rb");
    Require(file != nullptr, "reading " + derPath);
    EVP_PKEY* const key = d2i_PUBKEY_fp(file, nullptr);
    std::fclose(file);
    Require(key != nullptr, "reading the public key in " + derPath);
    return key;
}

}  // namespace signing_test
