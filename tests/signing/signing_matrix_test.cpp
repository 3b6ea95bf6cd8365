// Every way of signing, with and without a time stamp, on the real
// pre-installer: the setup passes its checks, the file is signed in place, and
// three verifiers agree that the signature matches: hzl's own check, hzl test,
// and osslsigncode verify against the test authority (and, with a stamp, the
// time-stamp authority). The time each signing took is printed.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>

#include "authenticode/signature_stream.h"
#include "signing_environment.h"

namespace signing_test {
namespace {

struct Way {
    const char* name;
    const char* fileName;  // of the copy to sign; the signing command's holds a blank and a quote
    const char* signer;    // the common name the signature must show
    std::function<hzl::SigningOptions(const SigningEnvironment&)> options;
};

const Way ways[] = {
    {"PEM key file", "pem.exe", "CN=Vendra Test Signer", [](const SigningEnvironment& e) { return e.PemOptions(); }},
    {"encrypted PEM key file", "pem-encrypted.exe", "CN=Vendra Test Signer",
     [](const SigningEnvironment& e) {
         hzl::SigningOptions options = e.PemOptions();
         options.key = e.encryptedKey;
         options.passwordFile = e.passwordFile;
         return options;
     }},
    {"PKCS#12 file", "pkcs12.exe", "CN=Vendra Test Signer", [](const SigningEnvironment& e) { return e.Pkcs12Options(); }},
    {"PKCS#11 token", "token.exe", "CN=Vendra Test Token Signer",
     [](const SigningEnvironment& e) { return e.TokenOptions(); }},
    {"signing command", "it's a signing command.exe", "CN=Vendra Test Signer",
     [](const SigningEnvironment& e) {
         hzl::SigningOptions options;
         options.signCommand = "osslsigncode sign -pkcs12 " + e.pkcs12 + " -readpass " + e.passwordFile +
                               " -h sha256 -in {} -out {}.new && mv {}.new {}";
         return options;
     }},
};

TEST(SigningMatrix, EveryWaySignsSoThatTheSignatureMatchesWithAndWithoutTimeStamp) {
    const SigningEnvironment& environment = Environment();
    if (environment.sample.empty()) GTEST_SKIP() << "no Windows build: " PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";
    for (const Way& way : ways) {
        for (const bool stamped : {false, true}) {
            SCOPED_TRACE(std::string(way.name) + (stamped ? ", time-stamped" : ""));
            hzl::SigningOptions options = way.options(environment);
            if (stamped) options.timestampUrl = environment.timeStamps->Url();
            const std::string path = environment.CopyOfSample((stamped ? "stamped " : "") + std::string(way.fileName));

            const hzl::SigningSetup setup = hzl::CheckSigningSetup(options);
            const auto start = std::chrono::steady_clock::now();
            const std::string timeStamp = hzl::SignPeFile(options, path);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            std::printf("signing with %-22s %-14s %7.1f ms\n", way.name, stamped ? "and time stamp" : "", took.count());

            const hzl::SignatureCheck check = hzl::CheckFileSignature(path);
            EXPECT_EQ(check.verdict, hzl::SignatureCheck::Verdict::Matches) << check.reason;
            EXPECT_NE(check.signature.signer.find(way.signer), std::string::npos) << check.signature.signer;
            EXPECT_NE(check.signature.issuer.find("CN=Vendra Test Authority"), std::string::npos);
            EXPECT_EQ(check.signature.timeStamp.empty(), !stamped) << check.signature.timeStamp;
            EXPECT_EQ(timeStamp, check.signature.timeStamp);

            std::vector<std::string> verify = {"osslsigncode", "verify", "-CAfile", environment.pki->AuthorityCertificate()};
            if (stamped) verify.insert(verify.end(), {"-TSA-CAfile", environment.pki->AuthorityCertificate()});
            verify.insert(verify.end(), {"-in", path});
            const hzl::SignerResult verified = RunTool(verify);
            EXPECT_EQ(verified.exitStatus, 0) << verified.output;
            EXPECT_EQ(verified.output.find("Timestamp Server Signature verification: ok") != std::string::npos, stamped)
                << verified.output;

            const hzl::SignerResult tested = RunTool({HZL_EXECUTABLE, "test", path});
            EXPECT_EQ(tested.exitStatus, 0) << tested.output;
            EXPECT_NE(tested.output.find(": signature matches (SHA-256)\n"), std::string::npos) << tested.output;
        }
    }
}

// Without a time stamp the signing time is SOURCE_DATE_EPOCH when it is set:
// two signings of one file then give the same bytes, and another date others.
TEST(SigningMatrix, WithoutTimeStampTheSourceDateMakesTheSignatureReproducible) {
    const SigningEnvironment& environment = Environment();
    if (environment.sample.empty()) GTEST_SKIP() << "no Windows build: " PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";
    auto signedAt = [&](const char* epoch, const std::string& name) {
        setenv("SOURCE_DATE_EPOCH", epoch, 1);
        const std::string path = environment.CopyOfSample(name);
        hzl::SignPeFile(environment.PemOptions(), path);
        unsetenv("SOURCE_DATE_EPOCH");
        std::ifstream file(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    };
    const std::string first = signedAt("1700000000", "dated-1.exe");
    EXPECT_EQ(signedAt("1700000000", "dated-2.exe"), first);
    EXPECT_NE(signedAt("1700000001", "dated-3.exe"), first);
}

}  // namespace
}  // namespace signing_test
