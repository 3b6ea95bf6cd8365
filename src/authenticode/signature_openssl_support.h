#pragma once
// What the libcrypto code of signature checks and signing shares: owners of
// libcrypto's objects that free them, and times in the words hzl prints.

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/x509.h>

#include <memory>
#include <string>

namespace hzl {

template <typename T, void (*release)(T*)>
struct Releaser {
    void operator()(T* object) const { release(object); }
};
using BioPtr = std::unique_ptr<BIO, Releaser<BIO, BIO_free_all>>;
using X509Ptr = std::unique_ptr<X509, Releaser<X509, X509_free>>;
using KeyPtr = std::unique_ptr<EVP_PKEY, Releaser<EVP_PKEY, EVP_PKEY_free>>;
using MdContextPtr = std::unique_ptr<EVP_MD_CTX, Releaser<EVP_MD_CTX, EVP_MD_CTX_free>>;

// "2026-12-18 22:00:00 UTC"; "(unreadable time)" for one libcrypto cannot read.
std::string TimeText(const ASN1_TIME* time);

}  // namespace hzl
