#pragma once
// The cryptography an Authenticode check needs, from the system's own library:
// OpenSSL's libcrypto on Linux (signature_openssl.cpp), CryptoAPI on Windows
// (signature_cryptoapi.cpp); the build links one of them.
//
// ReadSignedDigest checks that the signature was made over the digest it holds
// with the key of the certificate it names, and that a time stamp, if any, was
// made over that signature. It does not check the chain of trust: that stays
// with the verifiers that know the system's trusted roots.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

namespace hzl {

// The digest algorithms an image digest may use, by their object identifiers.
inline constexpr const char* Sha1Oid = "1.3.14.3.2.26";
inline constexpr const char* Sha256Oid = "2.16.840.1.101.3.4.2.1";
inline constexpr const char* Sha384Oid = "2.16.840.1.101.3.4.2.2";
inline constexpr const char* Sha512Oid = "2.16.840.1.101.3.4.2.3";
inline constexpr const char* ImageDigestOids[] = {Sha1Oid, Sha256Oid, Sha384Oid, Sha512Oid};

// "SHA-256" for Sha256Oid; the identifier itself for one not listed above.
std::string DigestName(const std::string& oid);

// A running hash of one of ImageDigestOids.
class ImageDigest {
public:
    explicit ImageDigest(const std::string& oid);
    ImageDigest(ImageDigest&&) noexcept;
    ~ImageDigest();
    const std::string& Oid() const { return oid_; }
    void Update(const std::uint8_t* bytes, std::size_t count);
    std::vector<std::uint8_t> Finish();

private:
    struct State;
    std::string oid_;
    std::unique_ptr<State> state_;
};

struct SignedDigest {
    std::string digestOid;                // of the image digest
    std::vector<std::uint8_t> digest;     // the image digest the signer signed
    std::string signer;                   // subject of the signer's certificate
    std::string issuer;                   // its issuer
    std::string validFrom, validUntil;    // "2026-12-18 22:00:00 UTC"
    std::string timeStamp;                // the RFC 3161 time stamp's time; empty without one
};

// Reads the PKCS#7 signed data of a certificate table entry; raises EHzlError
// naming what is malformed or does not verify.
SignedDigest ReadSignedDigest(std::span<const std::uint8_t> signedData);

}  // namespace hzl
