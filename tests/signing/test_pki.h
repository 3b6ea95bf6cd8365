#pragma once
// Certificates and keys for the signing tests, made with libcrypto in a scratch
// folder: a test certificate authority, code-signing certificates with any
// validity and extended key usage, and a time-stamp authority's certificate.

#include <string>

#include <openssl/evp.h>
#include <openssl/x509.h>

namespace signing_test {

struct CertificateTerms {
    std::string commonName = "Vendra Test Signer";
    long validFromDays = -1;   // relative to now
    long validUntilDays = 30;
    std::string extendedKeyUsage = "codeSigning";  // empty: no such extension
    bool critical = false;                         // the time-stamp authority's usage must be
};

class TestPki {
public:
    // Makes the authority's key and self-signed certificate in `folder`
    // ("ca.crt").
    explicit TestPki(std::string folder);
    ~TestPki();
    TestPki(const TestPki&) = delete;
    TestPki& operator=(const TestPki&) = delete;

    // A new RSA key.
    EVP_PKEY* NewKey();

    // Writes NAME.crt: a certificate for `key`'s public half issued by the
    // authority. Returns its path.
    std::string IssueCertificate(const std::string& name, EVP_PKEY* key, const CertificateTerms& terms);

    // Writes NAME.key, encrypted with `password` unless it is empty.
    std::string WriteKey(const std::string& name, EVP_PKEY* key, const std::string& password = "");

    // Writes NAME.p12 with the key and the certificate under `password`; the key
    // need not be the certificate's.
    std::string WritePkcs12(const std::string& name, EVP_PKEY* key, const std::string& certificatePath,
                            const std::string& password);

    // Writes NAME (a text file) with `text`.
    std::string WriteText(const std::string& name, const std::string& text);

    std::string PathOf(const std::string& name) const { return folder_ + "/" + name; }
    std::string AuthorityCertificate() const { return PathOf("ca.crt"); }

private:
    std::string folder_;
    EVP_PKEY* authorityKey_ = nullptr;
    X509* authority_ = nullptr;
    long serial_ = 1;
};

// The public key read from a DER file (as a token hands it out).
EVP_PKEY* ReadPublicKey(const std::string& derPath);

}  // namespace signing_test
