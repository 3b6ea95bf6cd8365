#include "signing_environment.h"

#include <filesystem>

#include "release/signing_platform.h"

namespace signing_test {

// Overwriting gives the caller an unsigned file again even if an earlier copy of that name was
// signed. Throws when sample is empty.
std::string SigningEnvironment::CopyOfSample(const std::string& name) const {
    const std::string path = folder.PathOf(name);
    std::filesystem::copy_file(sample, path, std::filesystem::copy_options::overwrite_existing);
    return path;
}

hzl::SigningOptions SigningEnvironment::PemOptions() const {
    hzl::SigningOptions options;
    options.cert = cert;
    options.key = key;
    return options;
}

hzl::SigningOptions SigningEnvironment::Pkcs12Options() const {
    hzl::SigningOptions options;
    options.pkcs12 = pkcs12;
    options.passwordFile = passwordFile;
    return options;
}

// The key is a URI into the token, not a path, and the password file holds the token's PIN.
hzl::SigningOptions SigningEnvironment::TokenOptions() const {
    hzl::SigningOptions options;
    options.pkcs11Module = SoftHsmModule;
    options.key = token->KeyUri();
    options.cert = token->Certificate();
    options.passwordFile = token->PinFile();
    return options;
}

const SigningEnvironment& Environment() {
    static const std::unique_ptr<SigningEnvironment> environment = [] {
        auto made = std::make_unique<SigningEnvironment>();
        made->pki = std::make_unique<TestPki>(made->folder.PathOf("pki"));
        TestPki& pki = *made->pki;
        EVP_PKEY* const key = pki.NewKey();
        made->cert = pki.IssueCertificate("signer", key, {});
        made->key = pki.WriteKey("signer", key);
        made->encryptedKey = pki.WriteKey("signer-encrypted", key, Password);
        made->pkcs12 = pki.WritePkcs12("signer", key, made->cert, Password);
        // Released only after the certificate, both PEM files and the PKCS#12 file have been made
        // from it.
        EVP_PKEY_free(key);
        made->passwordFile = pki.WriteText("password.txt", std::string(Password) + "\n");
        made->wrongPasswordFile = pki.WriteText("wrong-password.txt", "not it\n");
        made->timeStamps = std::make_unique<TimeStampServer>(pki);
        made->token = std::make_unique<SoftToken>(pki);
        const std::string sample = PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";
        // Left empty when the build is missing, which the tests take as the sign to skip.
        if (std::filesystem::exists(sample)) made->sample = sample;
        return made;
    }();
    return *environment;
}

}  // namespace signing_test
