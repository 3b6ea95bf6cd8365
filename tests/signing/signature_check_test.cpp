// hzl test and hzl list on a signed, time-stamped pre-installer with one byte
// changed: a change anywhere the signature covers (the payload, a header, the
// signed digest, the time stamp) is caught; the checksum field, which the
// digest leaves out as the signer rewrites it, is not.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include "authenticode/signature_stream.h"
#include "pe/pe_image.h"
#include "signing_environment.h"

namespace signing_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

Bytes ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

std::size_t Find(const Bytes& haystack, const Bytes& needle) {
    const auto at = std::search(haystack.begin(), haystack.end(), needle.begin(), needle.end());
    if (at == haystack.end()) throw std::runtime_error("not found in the signed file");
    return static_cast<std::size_t>(at - haystack.begin());
}

struct SignedSample {
    std::string path;
    Bytes bytes;
    pe::PeImage image;
    hzl::SignatureCheck check;
};

const SignedSample& Sample() {
    static const SignedSample sample = [] {
        const SigningEnvironment& environment = Environment();
        SignedSample made;
        made.path = environment.CopyOfSample("signed.exe");
        hzl::SigningOptions options = environment.PemOptions();
        options.timestampUrl = environment.timeStamps->Url();
        hzl::SignPeFile(options, made.path);
        made.bytes = ReadAll(made.path);
        made.image = pe::ReadPeImage(made.path);
        made.check = hzl::CheckFileSignature(made.path);
        return made;
    }();
    return sample;
}

struct Change {
    const char* name;
    std::function<std::size_t(const SignedSample&)> position;  // of the byte to flip
    const char* reason;  // empty: the signature still matches
};

const Change changes[] = {
    {"a payload byte, in the middle of the resources",
     [](const SignedSample& s) {
         for (const pe::Section& section : s.image.sections)
             if (section.name == ".rsrc") return std::size_t{section.rawOffset + section.rawSize / 2};
         throw std::runtime_error("no resource section");
     },
     "the SHA-256 digest of the image differs from the signed one"},
    {"the file header's time stamp",
     [](const SignedSample& s) { return std::size_t{s.bytes[0x3C] + (s.bytes[0x3D] << 8) + 8u}; },
     "the SHA-256 digest of the image differs from the signed one"},
    {"the checksum, which the digest leaves out",
     [](const SignedSample& s) { return static_cast<std::size_t>(s.image.checkSumOffset); }, ""},
    {"the signed image digest in the certificate table",
     [](const SignedSample& s) { return Find(s.bytes, s.check.signature.digest) + 5; },
     "the signature: the signed content does not match its message digest"},
    {"the certificate table entry's revision",
     [](const SignedSample& s) { return std::size_t{s.image.certificateTable.address + 5}; },
     "the certificate table's entry is not a PKCS#7 signature (revision 0x300, type 0x2)"},
    {"the time stamp's time (a GeneralizedTime of 15 characters)",
     [](const SignedSample& s) { return Find(s.bytes, {0x18, 0x0F, '2', '0'}) + 15; },
     "the time stamp: the signed content does not match its message digest"},
};

TEST(SignatureCheck, SignedSampleMatchesAndShowsSignerValidityAndTimeStamp) {
    if (Environment().sample.empty()) GTEST_SKIP() << "no Windows build: " PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";
    const hzl::SignerResult listed = RunTool({HZL_EXECUTABLE, "list", Sample().path});
    EXPECT_EQ(listed.exitStatus, 0) << listed.output;
    const hzl::SignedDigest& signature = Sample().check.signature;
    for (const std::string& line :
         {std::string("  Signature: Authenticode certificate table of ") +
              std::to_string(Sample().image.certificateTable.size) + " bytes\n",
          std::string("             signature matches (SHA-256)\n"),
          std::string("             signer:     O=Vendra Test, CN=Vendra Test Signer\n"),
          std::string("             issuer:     O=Vendra Test, CN=Vendra Test Authority\n"),
          "             valid:      " + signature.validFrom + " to " + signature.validUntil + "\n",
          "             time stamp: " + signature.timeStamp + "\n"})
        EXPECT_NE(listed.output.find(line), std::string::npos) << line << "in\n" << listed.output;
    EXPECT_EQ(signature.timeStamp.size(), std::string("2026-12-18 22:00:00 UTC").size()) << signature.timeStamp;
}

TEST(SignatureCheck, HzlTestCatchesAFlippedByteWhereverTheSignatureCoversIt) {
    if (Environment().sample.empty()) GTEST_SKIP() << "no Windows build: " PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";
    const SignedSample& sample = Sample();
    ASSERT_EQ(sample.check.verdict, hzl::SignatureCheck::Verdict::Matches) << sample.check.reason;
    const std::string changed = Environment().folder.PathOf("changed.exe");
    for (const Change& change : changes) {
        SCOPED_TRACE(change.name);
        Bytes bytes = sample.bytes;
        const std::size_t position = change.position(sample);
        ASSERT_LT(position, bytes.size());
        bytes[position] ^= 0x01;
        WriteAll(changed, bytes);

        const hzl::SignerResult tested = RunTool({HZL_EXECUTABLE, "test", changed});
        const hzl::SignerResult listed = RunTool({HZL_EXECUTABLE, "list", changed});
        if (*change.reason == '\0') {
            EXPECT_EQ(tested.exitStatus, 0) << tested.output;
            EXPECT_NE(listed.output.find("signature matches (SHA-256)\n"), std::string::npos) << listed.output;
            continue;
        }
        EXPECT_EQ(tested.exitStatus, 1) << tested.output;
        const std::string message = changed + ": signature does NOT match the file: " + change.reason + "\n";
        EXPECT_NE(tested.output.find("hzl: " + message), std::string::npos) << tested.output;
        EXPECT_NE(listed.output.find("             signature does NOT match the file: " + std::string(change.reason)),
                  std::string::npos)
            << listed.output;
    }
}

// Bytes after the certificate table are not covered by the signature, so a
// file that carries them does not match, whatever they are.
TEST(SignatureCheck, BytesAfterTheCertificateTableDoNotMatch) {
    if (Environment().sample.empty()) GTEST_SKIP() << "no Windows build: " PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";
    Bytes bytes = Sample().bytes;
    bytes.insert(bytes.end(), 8, 0);
    const std::string appended = Environment().folder.PathOf("appended.exe");
    WriteAll(appended, bytes);
    const hzl::SignatureCheck check = hzl::CheckFileSignature(appended);
    EXPECT_EQ(check.verdict, hzl::SignatureCheck::Verdict::DoesNotMatch);
    EXPECT_EQ(check.reason, "8 bytes follow the certificate table, which the signature does not cover");
}

}  // namespace
}  // namespace signing_test
