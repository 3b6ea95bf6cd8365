// Signing setups that must be refused before anything is built, each with the
// message that names what is wrong; and signings that fail, which must fail at
// once naming the file, never wait for a terminal, and never leave a file that
// seems signed.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include "authenticode/signature_stream.h"
#include "run_process.h"
#include "signing_environment.h"
#include "system/hzl_error.h"

namespace signing_test {
namespace {

// A certificate of the test authority for a new key, with `terms`, and the key.
struct IssuedPair {
    // Both are paths of files in the scratch folder, not PEM text.
    std::string cert, key;
};

// `name` decides the files: "expired" gives expired.crt and expired.key, and the expected messages
// build the same paths with PathOf. A name already used in the folder overwrites the earlier file,
// so each case takes its own.
IssuedPair Issue(const std::string& name, const CertificateTerms& terms) {
    TestPki& pki = *Environment().pki;
    EVP_PKEY* const key = pki.NewKey();
    IssuedPair pair{pki.IssueCertificate(name, key, terms), pki.WriteKey(name, key)};
    // The pair keeps only paths, so the key can go once both files are written.
    EVP_PKEY_free(key);
    return pair;
}

// The other fields stay empty, so the options describe exactly one way of signing and the
// certificate's terms are the only thing left to object to.
hzl::SigningOptions WithPair(const IssuedPair& pair) {
    hzl::SigningOptions options;
    options.cert = pair.cert;
    options.key = pair.key;
    return options;
}

// Options and message are functions because both need paths that exist only once the environment
// is made, and this table is initialised before that. Calling `options` may also issue a
// certificate and write its files.
struct Refusal {
    const char* name;
    std::function<hzl::SigningOptions(const SigningEnvironment&)> options;
    // Compared as a prefix. A text that ends in a blank announces a date, which the test then
    // looks for separately.
    std::function<std::string(const SigningEnvironment&)> message;  // the whole message
};

const Refusal refusals[] = {
    {"expired certificate",
     [](const SigningEnvironment&) {
         CertificateTerms terms;
         // Both ends have to move. With the default start of -1 day, an end at -30 would lie
         // before the start; -400 to -30 is a proper period that closed 30 days ago.
         terms.validFromDays = -400;
         terms.validUntilDays = -30;
         return WithPair(Issue("expired", terms));
     },
     [](const SigningEnvironment& e) {
         return "the certificate " + e.pki->PathOf("expired.crt") + " has expired: valid until ";
     }},
    {"certificate not valid yet",
     [](const SigningEnvironment&) {
         CertificateTerms terms;
         // The end keeps its default of 30 days, so the period runs from day 10 to day 30 and its
         // start is the only fault.
         terms.validFromDays = 10;
         return WithPair(Issue("future", terms));
     },
     [](const SigningEnvironment& e) {
         return "the certificate " + e.pki->PathOf("future.crt") + " is not valid yet: valid from ";
     }},
    {"no extended key usage",
     [](const SigningEnvironment&) {
         CertificateTerms terms;
         // An empty usage makes IssueCertificate leave the extension out. The next case has the
         // extension but without code signing, and both must give the same message.
         terms.extendedKeyUsage = "";
         return WithPair(Issue("no-usage", terms));
     },
     [](const SigningEnvironment& e) {
         return "the certificate " + e.pki->PathOf("no-usage.crt") +
                " does not allow code signing (no code-signing extended key usage)";
     }},
    {"usage for web servers only",
     [](const SigningEnvironment&) {
         CertificateTerms terms;
         terms.extendedKeyUsage = "serverAuth";
         return WithPair(Issue("server", terms));
     },
     [](const SigningEnvironment& e) {
         return "the certificate " + e.pki->PathOf("server.crt") +
                " does not allow code signing (no code-signing extended key usage)";
     }},
    {"key of another certificate",
     [](const SigningEnvironment& e) {
         hzl::SigningOptions options = e.PemOptions();
         // TimeStampServer's constructor writes tsa.key, an unencrypted key that reads without
         // trouble, so only the mismatch with the certificate is left to report.
         options.key = e.pki->PathOf("tsa.key");
         return options;
     },
     [](const SigningEnvironment& e) {
         return "the key " + e.pki->PathOf("tsa.key") + " does not belong to the certificate " + e.cert;
     }},
    {"encrypted key without password file",
     [](const SigningEnvironment& e) {
         hzl::SigningOptions options = e.PemOptions();
         // No password file is set. libcrypto by default asks for the password of an encrypted PEM
         // key on the terminal, so the setup has to end in a refusal instead of a prompt.
         options.key = e.encryptedKey;
         return options;
     },
     [](const SigningEnvironment& e) { return "the key " + e.encryptedKey + " is encrypted and needs --password-file"; }},
    {"encrypted key with a wrong password",
     [](const SigningEnvironment& e) {
         hzl::SigningOptions options = e.PemOptions();
         options.key = e.encryptedKey;
         options.passwordFile = e.wrongPasswordFile;
         return options;
     },
     [](const SigningEnvironment& e) {
         return "the password in " + e.wrongPasswordFile + " does not open the key " + e.encryptedKey;
     }},
    {"PKCS#12 file without password file",
     [](const SigningEnvironment& e) {
         hzl::SigningOptions options;
         options.pkcs12 = e.pkcs12;
         return options;
     },
     [](const SigningEnvironment& e) {
         return "the PKCS#12 file " + e.pkcs12 + " is protected and needs --password-file";
     }},
    {"PKCS#12 file with a wrong password",
     [](const SigningEnvironment& e) {
         hzl::SigningOptions options = e.Pkcs12Options();
         options.passwordFile = e.wrongPasswordFile;
         return options;
     },
     [](const SigningEnvironment& e) {
         return "the password in " + e.wrongPasswordFile + " does not open the PKCS#12 file " + e.pkcs12;
     }},
    {"missing certificate file",
     [](const SigningEnvironment& e) {
         hzl::SigningOptions options = e.PemOptions();
         options.cert = e.pki->PathOf("missing.crt");
         return options;
     },
     [](const SigningEnvironment& e) { return "the certificate " + e.pki->PathOf("missing.crt") + " cannot be read"; }},
    {"token certificate expired",
     [](const SigningEnvironment& e) {
         CertificateTerms terms;
         terms.validFromDays = -400;
         terms.validUntilDays = -1;
         hzl::SigningOptions options = e.TokenOptions();
         // Issue makes a new key, so this certificate does not belong to the token's key either.
         // The expected message is still the expiry, which therefore has to be found without
         // comparing the two.
         options.cert = Issue("token-expired", terms).cert;
         return options;
     },
     [](const SigningEnvironment& e) {
         return "the certificate " + e.pki->PathOf("token-expired.crt") + " has expired: valid until ";
     }},
    {"token key that is not a pkcs11: URI",
     [](const SigningEnvironment& e) {
         hzl::SigningOptions options;
         options.pkcs11Module = SoftHsmModule;
         // The path of a PEM file stands where the URI of a key in the token belongs; module and
         // certificate are given, so nothing else is lacking.
         options.key = e.key;
         options.cert = e.cert;
         return options;
     },
     [](const SigningEnvironment&) {
         return std::string("--pkcs11-module needs --key with a pkcs11: URI of the key in the token");
     }},
    {"two ways at once",
     [](const SigningEnvironment& e) {
         hzl::SigningOptions options = e.PemOptions();
         // PemOptions already gives a certificate and a key, so adding the PKCS#12 file makes a
         // second way beside the first.
         options.pkcs12 = e.pkcs12;
         return options;
     },
     [](const SigningEnvironment&) {
         return std::string(
             "sign one way: --cert and --key, --pkcs12, --pkcs11-module with --key and --cert, or --sign-command");
     }},
    {"signing command without {}",
     [](const SigningEnvironment&) {
         hzl::SigningOptions options;
         options.signCommand = "signtool sign /a";
         return options;
     },
     [](const SigningEnvironment&) { return std::string("--sign-command needs {} where the file's path goes"); }},
    {"PKCS#12 file whose key is not its certificate's",
     [](const SigningEnvironment& e) {
         EVP_PKEY* const other = e.pki->NewKey();
         hzl::SigningOptions options;
         options.pkcs12 = e.pki->WritePkcs12("mismatched", other, e.cert, Password);
         options.passwordFile = e.passwordFile;
         EVP_PKEY_free(other);
         return options;
     },
     // libcrypto pairs the key with a certificate of the file as it reads it,
     // and finds none.
     [](const SigningEnvironment& e) {
         return "the PKCS#12 file " + e.pki->PathOf("mismatched.p12") + " does not hold a key with its certificate";
     }},
    {"time stamp without a way to sign",
     [](const SigningEnvironment&) {
         hzl::SigningOptions options;
         // No server has to listen here: the refusal follows from the options alone, as there is
         // nothing to sign with.
         options.timestampUrl = "http://127.0.0.1:9/";
         return options;
     },
     [](const SigningEnvironment&) {
         return std::string("--password-file, --timestamp-url and --sign-timeout sign, and need a way to sign");
     }},
};

// The message starts with the expected text; the dates that follow some of
// them are the certificate's own.
TEST(SigningRefusals, EachFaultySetupIsRefusedNamingWhatIsWrong) {
    // Nothing is signed in this test, so it needs no sample and runs without a Windows build too.
    const SigningEnvironment& environment = Environment();
    for (const Refusal& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        const hzl::SigningOptions options = refusal.options(environment);
        const std::string expected = refusal.message(environment);
        try {
            hzl::CheckSigningSetup(options);
            // Reached only when the check returns normally. An exception of another type is not
            // caught below and ends the whole test.
            ADD_FAILURE() << "accepted";
        } catch (const hzl::ESigningRefused& refused) {
            EXPECT_EQ(refused.Message().substr(0, expected.size()), expected) << refused.Message();
            // For example "... has expired: valid until " ends in a blank, so the full message
            // must also hold " UTC"; "... cannot be read" does not, and no date is looked for.
            if (expected.back() == ' ') {
                EXPECT_NE(refused.Message().find(" UTC"), std::string::npos) << refused.Message();
            }
        }
    }
}

TEST(SigningRefusals, AnOptionGivenTwiceOrEmptyIsRefused) {
    hzl::SigningOptions options;
    hzl::SetSigningOption(options, "--cert", "a.pem");
    EXPECT_EQ(options.cert, "a.pem");
    EXPECT_THROW(hzl::SetSigningOption(options, "--cert", "b.pem"), hzl::ESigningRefused);
    EXPECT_THROW(hzl::SetSigningOption(options, "--key", ""), hzl::ESigningRefused);
    // Each name reaches its own field; the time limit takes a number.
    hzl::SigningOptions all;
    for (const std::string& name : hzl::SigningOptionNames())
        hzl::SetSigningOption(all, name, name == "--sign-timeout" ? "7" : name);
    EXPECT_EQ(std::vector<std::string>({all.cert, all.key, all.pkcs12, all.pkcs11Module, all.signCommand,
                                        all.passwordFile, all.timestampUrl, all.signTimeout}),
              std::vector<std::string>({"--cert", "--key", "--pkcs12", "--pkcs11-module", "--sign-command",
                                        "--password-file", "--timestamp-url", "7"}));
    EXPECT_EQ(all.timeoutSeconds, 7u);
    EXPECT_EQ(hzl::SigningOptions{}.timeoutSeconds, 60u);
    EXPECT_THROW(hzl::SetSigningOption(all, "--pkcs11", "x"), hzl::ESigningRefused);
}

TEST(SigningRefusals, ATimeLimitIsAWholeNumberOfSecondsUpToAnHour) {
    for (const char* accepted : {"1", "60", "3600"}) {
        hzl::SigningOptions options;
        hzl::SetSigningOption(options, "--sign-timeout", accepted);
        EXPECT_EQ(options.timeoutSeconds, std::stoul(accepted));
    }
    for (const char* refused : {"0", "3601", "1.5", "-3", "ten", "99999"}) {
        SCOPED_TRACE(refused);
        hzl::SigningOptions options;
        try {
            hzl::SetSigningOption(options, "--sign-timeout", refused);
            ADD_FAILURE() << "accepted";
        } catch (const hzl::ESigningRefused& failure) {
            EXPECT_EQ(failure.Message(),
                      std::string("--sign-timeout ") + refused + ": not a number of seconds from 1 to 3600");
        }
    }
}

// A setup that CheckSigningSetup must accept and SignPeFile must fail on.
struct FailedSigning {
    const char* name;
    std::function<hzl::SigningOptions(const SigningEnvironment&)> options;
    const char* reason;    // what the message says after the file's path
    // Searched for in the whole message. An empty text is found in every string, so "" asks for
    // nothing more.
    const char* mentions;  // and further on, from the signer's own words
};

const FailedSigning failures[] = {
    {"signing command that signs nothing",
     [](const SigningEnvironment&) {
         hzl::SigningOptions options;
         // The file exists, so the command exits with 0 and leaves it as it was. Only a look at
         // the file afterwards can tell that nothing was signed.
         options.signCommand = "test -f {}";
         return options;
     },
     ": carries no signature after signing", ""},
    {"signing command that fails",
     [](const SigningEnvironment&) {
         hzl::SigningOptions options;
         // The shell leaves at `exit 3`, so `: {}` is never run; it is there because the setup
         // check demands a {}. The text sent to standard error must come back in the message.
         options.signCommand = "echo 'the service refused' >&2; exit 3; : {}";
         return options;
     },
     ": the signing command failed (exit 3): the service refused", ""},
    {"signing command whose file changes after it signed",
     [](const SigningEnvironment& e) {
         hzl::SigningOptions options;
         // The command signs properly, then overwrites the single byte at offset 4096 with x and
         // still succeeds. Without conv=notrunc dd would cut the file off after that byte, and the
         // failure would be a different one.
         options.signCommand = "osslsigncode sign -certs " + e.cert + " -key " + e.key +
                               " -in {} -out {}.new && mv {}.new {} && printf x | dd of={} bs=1 seek=4096 conv=notrunc 2>/dev/null";
         return options;
     },
     ": signature does NOT match the file: the SHA-256 digest of the image differs from the signed one", ""},
    {"signing command that waits for input",
     [](const SigningEnvironment&) {
         hzl::SigningOptions options;
         // `read` fails at the end of input, which gives exit 4. That status shows the command was
         // given no terminal to wait on; had it read a line, it would have ended with success.
         options.signCommand = "read answer || exit 4; : {}";
         return options;
     },
     ": the signing command failed (exit 4)", ""},
    {"signing command that outlives its time, through a child of its own",
     [](const SigningEnvironment&) {
         hzl::SigningOptions options;
         options.signCommand = "sleep 117; : {}";
         options.timeoutSeconds = 1;
         return options;
     },
     ": the signing command: no end within 1 s (--sign-timeout); it was stopped", ""},
    {"time-stamp server that is not there",
     [](const SigningEnvironment& e) {
         hzl::SigningOptions options;
         options.cert = e.cert;
         options.key = e.key;
         options.timestampUrl = "http://127.0.0.1:9";  // the discard port, where nothing listens
         return options;
     },
     ": signing failed (exit 1): HTTP failure: Failed to get data from http://127.0.0.1:9", "timestamping failed"},
    {"token with a wrong PIN",
     [](const SigningEnvironment& e) {
         hzl::SigningOptions options = e.TokenOptions();
         // The setup check must let a wrong PIN pass; it comes to light at the login while
         // signing. The reason stops at "(exit " so that the test does not depend on the signer's
         // exit status.
         options.passwordFile = e.token->WrongPinFile();
         return options;
     },
     ": signing failed (exit ", "Login failed"},
    {"token key with a certificate of another key",
     [](const SigningEnvironment& e) {
         hzl::SigningOptions options = e.TokenOptions();
         // With PEM files such a mismatch is refused during setup, as in the table above. Here the
         // key is inside the token, and the signer is the one that has to notice.
         options.cert = e.cert;
         return options;
     },
     ": signing failed (exit ", "consistency of a private key"},
};

TEST(SigningFailures, EachFailedSigningNamesTheFileAndLeavesNoSignatureThatMatches) {
    const SigningEnvironment& environment = Environment();
    if (environment.sample.empty()) GTEST_SKIP() << "no Windows build: " PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";
    for (const FailedSigning& failure : failures) {
        SCOPED_TRACE(failure.name);
        const std::string path = environment.CopyOfSample("failing.exe");
        const hzl::SigningOptions options = failure.options(environment);
        hzl::CheckSigningSetup(options);
        try {
            hzl::SignPeFile(options, path);
            ADD_FAILURE() << "signed";
        } catch (const hzl::EHzlError& failed) {
            const std::string expected = path + failure.reason;
            EXPECT_EQ(failed.Message().substr(0, expected.size()), expected) << failed.Message();
            EXPECT_NE(failed.Message().find(failure.mentions), std::string::npos) << failed.Message();
            // The signer's advice names its own options, which hzl does not take.
            EXPECT_EQ(failed.Message().find("Use the \""), std::string::npos) << failed.Message();
        }
        EXPECT_NE(hzl::CheckFileSignature(path).verdict, hzl::SignatureCheck::Verdict::Matches);
        // An ended process group takes a moment to go on a busy machine; a few
        // seconds more and it is one that was not ended.
        for (const std::string& left : {path, std::string("sleep 117")}) {
            const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!hzl_test::ProcessesNaming(left).empty() && std::chrono::steady_clock::now() < giveUp)
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            EXPECT_EQ(hzl_test::ProcessesNaming(left), std::vector<std::string>{}) << "still running";
        }
    }
}

}  // namespace
}  // namespace signing_test
