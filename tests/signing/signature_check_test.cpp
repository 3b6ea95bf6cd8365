// hzl test and hzl list on a signed, time-stamped pre-installer with one byte
// changed: a change anywhere the signature covers (the payload, a header, the
// signed digest, the time stamp) is caught; the checksum field, which the
// digest leaves out as the signer rewrites it, is not. The certificate table
// holds the one signature and zero padding, nothing else. Parts of the
// signature the digests do not cover, forged, are caught by their own checks.

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <iterator>

#include <openssl/pem.h>
#include <openssl/pkcs7.h>

#include "authenticode/signature_stream.h"
#include "pe/pe_image.h"
#include "signing_environment.h"

namespace signing_test {
namespace {

using Bytes = std::vector<std::uint8_t>;

// Reads in binary up to the end of the file. A file that cannot be opened gives an empty vector
// rather than an error.
Bytes ReadAll(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(file), {});
}

// The stream is a temporary that closes at the end of the statement, so the file is complete
// before a tool is run on it. An existing file is truncated, which lets one path serve change
// after change.
void WriteAll(const std::string& path, const Bytes& bytes) {
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                static_cast<std::streamsize>(bytes.size()));
}

// Gives the offset of the first occurrence. Throwing on a miss keeps the end position from being
// taken for an offset to flip.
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

// Positions are file offsets. The 16-bit value at 0x3C locates the PE header, and 8 more bytes
// skip the PE signature, machine and section count: 0x80 gives 0x88. In the certificate entry,
// byte 5 is the high byte of the little-endian revision, so 0x200 becomes 0x300. For the time, 15
// skips tag, length and 13 characters to the last digit of the seconds; flipping its low bit
// leaves a digit, so the time stays well formed and only the digest check can object.
const Change changes[] = {
    {"a payload byte, in the middle of the resources",
     [](const SignedSample& s) {
         // Half the raw size lands well inside the section: rawOffset 0x400 with rawSize 0x200
         // gives 0x500.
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

// hzl test and hzl list on `file`: with an empty `reason` the signature matches,
// else both say that it does not, for `reason`, and hzl test exits with 1.
void ExpectVerdict(const std::string& file, const std::string& reason) {
    const hzl::SignerResult tested = RunTool({HZL_EXECUTABLE, "test", file});
    const hzl::SignerResult listed = RunTool({HZL_EXECUTABLE, "list", file});
    if (reason.empty()) {
        EXPECT_EQ(tested.exitStatus, 0) << tested.output;
        EXPECT_NE(listed.output.find("signature matches (SHA-256)\n"), std::string::npos) << listed.output;
        return;
    }
    EXPECT_EQ(tested.exitStatus, 1) << tested.output;
    EXPECT_NE(tested.output.find("hzl: " + file + ": signature does NOT match the file: " + reason + "\n"),
              std::string::npos)
        << tested.output;
    EXPECT_NE(listed.output.find("             signature does NOT match the file: " + reason), std::string::npos)
        << listed.output;
}

TEST(SignatureCheck, SignedSampleMatchesAndShowsSignerValidityAndTimeStamp) {
    if (Environment().sample.empty()) GTEST_SKIP() << "no Windows build: " PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";
    const hzl::SignerResult listed = RunTool({HZL_EXECUTABLE, "list", Sample().path});
    EXPECT_EQ(listed.exitStatus, 0) << listed.output;
    const hzl::SignedDigest& signature = Sample().check.signature;
    // The expected validity and time stamp come from the check made in this process, so the tool's
    // printout is compared with the library's own result.
    for (const std::string& line :
         {std::string("  Signature: Authenticode certificate table of ") +
              std::to_string(Sample().image.certificateTable.size) + " bytes\n",
          std::string("             signature matches (SHA-256)\n"),
          std::string("             signer:     O=Vendra Test, CN=Vendra Test Signer\n"),
          std::string("             issuer:     O=Vendra Test, CN=Vendra Test Authority\n"),
          "             valid:      " + signature.validFrom + " to " + signature.validUntil + "\n",
          "             time stamp: " + signature.timeStamp + "\n"})
        EXPECT_NE(listed.output.find(line), std::string::npos) << line << "in\n" << listed.output;
    // The value depends on when the sample was signed, so only its length is compared: 23
    // characters.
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

        ExpectVerdict(changed, change.reason);
    }
}

// Bytes after the certificate table are not covered by the signature, so a
// file that carries them does not match, whatever they are.
TEST(SignatureCheck, BytesAfterTheCertificateTableDoNotMatch) {
    if (Environment().sample.empty()) GTEST_SKIP() << "no Windows build: " PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";
    Bytes bytes = Sample().bytes;
    // The signed bytes and the table stay as they were; only the file grows, by the 8 bytes that
    // the expected reason counts.
    bytes.insert(bytes.end(), 8, 0);
    const std::string appended = Environment().folder.PathOf("appended.exe");
    WriteAll(appended, bytes);
    const hzl::SignatureCheck check = hzl::CheckFileSignature(appended);
    EXPECT_EQ(check.verdict, hzl::SignatureCheck::Verdict::DoesNotMatch);
    EXPECT_EQ(check.reason, "8 bytes follow the certificate table, which the signature does not cover");
}

// The sample with its certificate table laid out anew: the signed data, then
// `padding` inside the entry (its length counts it), then `trailer` in the table
// after the entry. The image digest leaves the table out, so only the table's
// own checks can tell.
struct TableLayout {
    const char* name;
    Bytes padding;
    Bytes trailer;
    const char* reason;  // empty: the signature still matches
};

// The signed data the sample's certificate table holds (a DER SEQUENCE of
// more than 255 bytes: 30 82 HI LO).
Bytes SignedData(const SignedSample& sample) {
    const std::uint32_t tableAt = sample.image.certificateTable.address;
    const Bytes& bytes = sample.bytes;
    if (bytes[tableAt + 8] != 0x30 || bytes[tableAt + 9] != 0x82) throw std::runtime_error("no 30 82 DER header");
    const std::size_t derSize = 4 + (bytes[tableAt + 10] << 8 | bytes[tableAt + 11]);
    return Bytes(bytes.begin() + tableAt + 8, bytes.begin() + tableAt + 8 + derSize);
}

// The sample with a certificate table of `signedData`, `padding` in its entry
// and `trailer` after it.
Bytes WithTable(const SignedSample& sample, const Bytes& signedData, const Bytes& padding, const Bytes& trailer) {
    const std::uint32_t tableAt = sample.image.certificateTable.address;
    Bytes file(sample.bytes.begin(), sample.bytes.begin() + tableAt + 8);
    file.insert(file.end(), signedData.begin(), signedData.end());
    file.insert(file.end(), padding.begin(), padding.end());
    const std::uint32_t entryLength = static_cast<std::uint32_t>(file.size() - tableAt);
    file.insert(file.end(), trailer.begin(), trailer.end());
    const std::uint32_t tableSize = static_cast<std::uint32_t>(file.size() - tableAt);
    const std::size_t directory = static_cast<std::size_t>(sample.image.checkSumOffset - 64 + 96 + 8 * 4);
    for (int i = 0; i < 4; ++i) {
        file[tableAt + i] = static_cast<std::uint8_t>(entryLength >> 8 * i);
        file[directory + 4 + i] = static_cast<std::uint8_t>(tableSize >> 8 * i);
    }
    return file;
}

Bytes WithTable(const SignedSample& sample, const TableLayout& layout) {
    return WithTable(sample, SignedData(sample), layout.padding, layout.trailer);
}

// `count` zero bytes, the last one `last`.
Bytes Padding(std::size_t count, std::uint8_t last) {
    Bytes padding(count, 0);
    padding.back() = last;
    return padding;
}

Bytes HiddenBytes() {
    Bytes hidden(8, 0);
    const std::string text(160, 'X');
    hidden.insert(hidden.end(), text.begin(), text.end());
    return hidden;
}

TEST(SignatureCheck, CertificateTableHoldsOneSignatureAndZeroPadding) {
    if (Environment().sample.empty()) GTEST_SKIP() << "no Windows build: " PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";
    const SignedSample& sample = Sample();
    ASSERT_EQ(sample.check.verdict, hzl::SignatureCheck::Verdict::Matches) << sample.check.reason;
    // The padding a signer writes, whatever the size of the signature: inside
    // the entry up to the next multiple of 8, or after an entry that ends short
    // of one (made so by a zero byte when the signature fills its last 8 bytes).
    const std::size_t signedEnd = 8 + SignedData(sample).size();
    const std::size_t inside = 8 - signedEnd % 8;
    const Bytes shortOfEight(signedEnd % 8 == 0 ? 1 : 0, 0);
    const std::size_t after = 8 - (signedEnd + shortOfEight.size()) % 8;
    const TableLayout layouts[] = {
        {"zero padding inside the entry", Padding(inside, 0), {}, ""},
        {"zero padding after the entry", shortOfEight, Padding(after, 0), ""},
        {"8 zero bytes and 160 bytes of text after the entry", Padding(inside, 0), HiddenBytes(),
         "168 bytes in the certificate table follow its signature, which does not cover them"},
        {"8 zero bytes and 160 bytes of text inside the entry", HiddenBytes(), {},
         "the padding after the signature in the certificate table is not zero"},
        {"padding inside the entry that is not zero", Padding(inside, 1), {},
         "the padding after the signature in the certificate table is not zero"},
        {"padding after the entry that is not zero", shortOfEight, Padding(after, 1),
         "the padding after the signature in the certificate table is not zero"},
    };
    const std::string changed = Environment().folder.PathOf("table.exe");
    for (const TableLayout& layout : layouts) {
        SCOPED_TRACE(layout.name);
        WriteAll(changed, WithTable(sample, layout));
        ExpectVerdict(changed, layout.reason);
    }
}

// The PKCS#7 signed data of `der`, changed by `change`, encoded again.
Bytes Reencoded(const Bytes& der, const std::function<void(PKCS7*)>& change) {
    const unsigned char* cursor = der.data();
    PKCS7* const p7 = d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size()));
    if (p7 == nullptr) throw std::runtime_error("the sample's signature does not decode");
    change(p7);
    unsigned char* encoded = nullptr;
    const int size = i2d_PKCS7(p7, &encoded);
    PKCS7_free(p7);
    if (size <= 0) throw std::runtime_error("the changed signature does not encode");
    Bytes bytes(encoded, encoded + size);
    OPENSSL_free(encoded);
    return bytes;
}

PKCS7_SIGNER_INFO* SignerOf(PKCS7* p7) { return sk_PKCS7_SIGNER_INFO_value(PKCS7_get_signer_info(p7), 0); }

// The sample with its signature changed by `change` and laid out as a signer
// does (zero padding inside the entry up to a multiple of 8).
Bytes WithSignature(const SignedSample& sample, const std::function<void(PKCS7*)>& change) {
    const Bytes der = Reencoded(SignedData(sample), change);
    return WithTable(sample, der, Bytes((8 - der.size() % 8) % 8, 0), {});
}

// Another time-stamped signature by the same signer, over another image: the
// sample with a resource byte changed, signed again.
const Bytes& OtherSignedData() {
    static const Bytes der = [] {
        Bytes bytes = ReadAll(Environment().sample);
        for (const pe::Section& section : Sample().image.sections)
            if (section.name == ".rsrc") bytes[section.rawOffset + section.rawSize / 2] ^= 0x01;
        const std::string path = Environment().folder.PathOf("other-signed.exe");
        WriteAll(path, bytes);
        hzl::SigningOptions options = Environment().PemOptions();
        options.timestampUrl = Environment().timeStamps->Url();
        hzl::SignPeFile(options, path);
        SignedSample other;
        other.bytes = ReadAll(path);
        other.image = pe::ReadPeImage(path);
        return SignedData(other);
    }();
    return der;
}

X509* AuthorityCertificate() {
    std::FILE* const file = std::fopen(Environment().pki->AuthorityCertificate().c_str(), "rb");
    if (file == nullptr) throw std::runtime_error("cannot read the authority's certificate");
    X509* const certificate = PEM_read_X509(file, nullptr, nullptr, nullptr);
    std::fclose(file);
    return certificate;
}

struct Forgery {
    const char* name;
    std::function<void(PKCS7*)> change;
    const char* reason;  // empty: the signature still matches
};

// Parts of a signature that the image digest does not cover, changed so that
// every digest still matches: each must be caught by its own check, or, where
// the change is harmless, still match and name the right signer.
TEST(SignatureCheck, ForgedPartsOfTheSignatureDoNotMatch) {
    if (Environment().sample.empty()) GTEST_SKIP() << "no Windows build: " PREINSTALL_WIN32_BIN_DIR "/preinstall.exe";
    const SignedSample& sample = Sample();
    ASSERT_EQ(sample.check.verdict, hzl::SignatureCheck::Verdict::Matches) << sample.check.reason;
    const Forgery forgeries[] = {
        {"the signer's signature over its signed attributes",
         [](PKCS7* p7) { SignerOf(p7)->enc_digest->data[7] ^= 0x01; },
         "the signature: the signature does not verify with the signer's certificate"},
        {"the time stamp of another signature by the same signer",
         [](PKCS7* p7) {
             const Bytes& other = OtherSignedData();
             Reencoded(other, [&](PKCS7* donor) {
                 PKCS7_SIGNER_INFO* const signer = SignerOf(p7);
                 sk_X509_ATTRIBUTE_pop_free(signer->unauth_attr, X509_ATTRIBUTE_free);
                 signer->unauth_attr =
                     sk_X509_ATTRIBUTE_deep_copy(SignerOf(donor)->unauth_attr, X509_ATTRIBUTE_dup, X509_ATTRIBUTE_free);
             });
         },
         "the time stamp was made for another signature"},
        {"another certificate first in the bag", [](PKCS7* p7) { sk_X509_insert(p7->d.sign->cert, AuthorityCertificate(), 0); },
         ""},
    };
    const std::string changed = Environment().folder.PathOf("forged.exe");
    for (const Forgery& forgery : forgeries) {
        SCOPED_TRACE(forgery.name);
        WriteAll(changed, WithSignature(sample, forgery.change));
        ExpectVerdict(changed, forgery.reason);
        const hzl::SignatureCheck check = hzl::CheckFileSignature(changed);
        if (*forgery.reason == '\0') {
            EXPECT_EQ(check.signature.signer, "O=Vendra Test, CN=Vendra Test Signer");
        }
    }
}

}  // namespace
}  // namespace signing_test
