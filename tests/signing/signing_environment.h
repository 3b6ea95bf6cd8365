#pragma once
// What the signing tests share, made once per test program: a scratch folder
// with the test authority, a signer's key as a PEM file (plain and encrypted),
// as a PKCS#12 file and inside a SoftHSM2 token, a running time-stamp
// authority, and the program to sign (the Windows build's pre-installer).

#include <memory>
#include <string>

#include "release/signing.h"
#include "release/signing_platform.h"
#include "run_tool.h"
#include "scratch_folder.h"
#include "soft_token.h"
#include "test_pki.h"
#include "time_stamp_server.h"

namespace signing_test {

inline constexpr const char* Password = "correct horse";

struct SigningEnvironment {
    test_support::ScratchFolder folder;
    std::unique_ptr<TestPki> pki;
    std::unique_ptr<TimeStampServer> timeStamps;
    std::unique_ptr<SoftToken> token;
    std::string sample;                  // the pre-installer to sign; empty when the Windows build is missing
    std::string cert, key;               // PEM, the key unencrypted
    std::string encryptedKey;            // the same key under Password
    std::string pkcs12;                  // the same key and certificate under Password
    std::string passwordFile;            // Password on its first line
    std::string wrongPasswordFile;

    // A copy of the sample named `name` in the scratch folder.
    std::string CopyOfSample(const std::string& name) const;
    // Options for signing with the PEM key file, the PKCS#12 file, the token.
    hzl::SigningOptions PemOptions() const;
    hzl::SigningOptions Pkcs12Options() const;
    hzl::SigningOptions TokenOptions() const;
};

// The one environment, made on first use.
const SigningEnvironment& Environment();


}  // namespace signing_test
