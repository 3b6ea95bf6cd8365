#include "soft_token.h"

#include <sys/stat.h>

#include <cstdlib>
#include <stdexcept>

#include "run_tool.h"

namespace signing_test {
namespace {

// Test values only: the token lives as long as the test's scratch folder.
constexpr const char* Pin = "246810";
constexpr const char* SecurityOfficerPin = "13579135";

void Run(const std::vector<std::string>& arguments, const std::string& what) {
    const hzl::SignerResult result = RunTool(arguments);
    if (result.exitStatus != 0) throw std::runtime_error("soft token: " + what + " failed: " + result.output);
}

}  // namespace

SoftToken::SoftToken(TestPki& pki) {
    const std::string tokens = pki.PathOf("tokens");
    if (mkdir(tokens.c_str(), 0700) != 0) throw std::runtime_error("soft token: cannot create " + tokens);
    // Must come before the first tool runs: the children inherit the variable, and without it they
    // would use the machine's own token folder.
    setenv("SOFTHSM2_CONF", pki.WriteText("softhsm2.conf", "directories.tokendir = " + tokens +
                                                               "\nobjectstore.backend = file\nlog.level = ERROR\n").c_str(),
           1);
    Run({"softhsm2-util", "--init-token", "--free", "--label", "hzl-test", "--so-pin", SecurityOfficerPin, "--pin", Pin},
        "making the token");
    // pkcs11-tool reads the PIN from its environment here, not its command line.
    setenv("HZL_TEST_PIN", Pin, 1);
    Run({"pkcs11-tool", "--module", SoftHsmModule, "--token-label", "hzl-test", "--login", "--pin", "env:HZL_TEST_PIN",
         "--keypairgen", "--key-type", "rsa:2048", "--id", "01", "--label", "signer"},
        "generating the key in the token");
    const std::string publicKey = pki.PathOf("token-public.der");
    Run({"pkcs11-tool", "--module", SoftHsmModule, "--token-label", "hzl-test", "--read-object", "--type", "pubkey",
         "--id", "01", "--output-file", publicKey},
        "reading the token's public key");
    // This holds the public half only, which is enough to issue a certificate; signing with the
    // key still has to go through the token.
    EVP_PKEY* const key = ReadPublicKey(publicKey);
    CertificateTerms terms;
    terms.commonName = "Vendra Test Token Signer";
    certificate_ = pki.IssueCertificate("token", key, terms);
    EVP_PKEY_free(key);
    pinFile_ = pki.WriteText("token.pin", std::string(Pin) + "\n");
    wrongPinFile_ = pki.WriteText("token-wrong.pin", "000000\n");
}

}  // namespace signing_test
