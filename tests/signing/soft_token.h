#pragma once
// A SoftHSM2 token for the signing tests: a token of its own in a scratch
// folder (SOFTHSM2_CONF points there for this process and its children), an
// RSA key generated inside it that never leaves it, and a certificate of the
// test authority for that key. The PIN is in a file, as the signer reads it.

#include <string>

#include "test_pki.h"

namespace signing_test {

inline constexpr const char* SoftHsmModule = "/usr/lib/softhsm/libsofthsm2.so";

class SoftToken {
public:
    // Raises std::runtime_error naming the step that failed.
    explicit SoftToken(TestPki& pki);

    std::string KeyUri() const { return "pkcs11:token=hzl-test;object=signer;type=private"; }
    const std::string& Certificate() const { return certificate_; }
    const std::string& PinFile() const { return pinFile_; }
    const std::string& WrongPinFile() const { return wrongPinFile_; }

private:
    std::string certificate_, pinFile_, wrongPinFile_;
};

}  // namespace signing_test
