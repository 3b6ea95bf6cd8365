#pragma once
// The Authenticode check of a PE file whose bytes arrive in order, read from a
// file or expanded from a container, one pass and bounded memory: the headers
// say where the checksum, the certificate table's directory entry and the table
// lie; every byte before the table except those two fields goes into the image
// digest, and the table is kept. Finish reads the signature and compares the
// digest it holds with the one computed.
//
// The bytes are hostile: the headers are looked for in the first
// MaxHeaderBytes only, and the table is kept up to MaxCertificateTableBytes.
// As the digest algorithm is named at the end of the file, a stream hashes the
// image with each of ImageDigestOids, unless it is given the signature read
// ahead (DecodedSignature): then it hashes with that one's algorithm only, and
// Finish takes the signature as decoded instead of reading it again.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "authenticode/signature_crypto.h"
#include "pe/pe_image.h"

namespace hzl {

inline constexpr std::uint64_t MaxHeaderBytes = 64 * 1024;
// How much of a file's start the stream keeps to find the headers and the
// certificate table's entry: the headers and a little beyond them.
inline constexpr std::uint64_t HeaderWindowBytes = MaxHeaderBytes + 256;
inline constexpr std::uint64_t MaxCertificateTableBytes = 16 * 1024 * 1024;

struct SignatureCheck {
    enum class Verdict { NotProgram, Unsigned, Matches, DoesNotMatch };
    Verdict verdict = Verdict::NotProgram;
    std::string reason;       // why it does not match
    bool signatureRead = false;
    SignedDigest signature;   // what the signature says, when it could be read
};

// "signature matches (SHA-256)" or "signature does NOT match the file: REASON".
std::string VerdictText(const SignatureCheck& check);

// What ReadSignedDigest made of a certificate table entry's signed data, read
// ahead of the stream by a caller that can reach the table first (a file on
// disk), so that the signer and the time stamp are verified once per file.
struct DecodedSignature {
    std::vector<std::uint8_t> signedData;  // the entry's PKCS#7 bytes it was read from
    bool read = false;
    SignedDigest signature;  // when read
    std::string failure;     // ReadSignedDigest's reason, when not read
};

class SignatureStream {
public:
    // Hashes with each of ImageDigestOids.
    SignatureStream();
    // Hashes with the algorithm `ahead` names when it was read and is one of
    // ImageDigestOids (with each of them otherwise). Finish uses `ahead` when
    // the table's entry holds the same signed data, and reads it itself when not.
    explicit SignatureStream(DecodedSignature ahead);
    void Feed(const std::uint8_t* bytes, std::size_t count);
    SignatureCheck Finish();

    // What the bytes fed so far say: not yet known, not a program, a program
    // without a certificate table, or one with a table (whether it matches
    // shows at Finish).
    enum class Kind { Unknown, NotProgram, Unsigned, Signed };
    Kind FileKind() const;

private:
    // Reads the layout once the first bytes are there; true when it is known.
    bool ReadLayout();
    void Consume(const std::uint8_t* bytes, std::size_t count);
    // The signature in `signedData`: the one read ahead for the same bytes, or
    // read now. Raises EHzlError when it is malformed or does not verify.
    SignedDigest ReadSignature(std::span<const std::uint8_t> signedData) const;

    enum class State { Headers, Image, NotProgram, Unsigned } state_ = State::Headers;
    std::vector<std::uint8_t> headers_;  // the first bytes, until the layout is known
    std::uint64_t position_ = 0;         // of the next byte consumed
    std::uint64_t checkSumAt_ = 0;       // the 4-byte checksum, left out of the digest
    std::uint64_t directoryAt_ = 0;      // the 8-byte certificate table entry, left out
    std::uint64_t tableAt_ = 0;          // the certificate table, file offset
    std::uint32_t tableSize_ = 0;
    std::uint64_t bytesAfterTable_ = 0;
    std::vector<std::uint8_t> table_;
    std::vector<ImageDigest> digests_;  // one per ImageDigestOids, or the one `ahead_` names
    std::optional<DecodedSignature> ahead_;  // the signature read ahead, if any
};

// The check of the file at `path`, read in blocks; raises EHzlError when it
// cannot be read.
SignatureCheck CheckFileSignature(const std::string& path);

// Feeds `count` bytes of the image's file from `offset` to `stream`, read
// through the image in bounded chunks: the whole file, or a program it carries
// as stored.
void FeedImageBytes(SignatureStream& stream, const pe::PeImage& image, std::uint64_t offset, std::uint64_t count);

// The check of an image's file, fed by FeedImageBytes; the
// certificate table is read and its signature decoded first, so that only its
// digest algorithm is run and the signature is verified once.
SignatureCheck CheckImageSignature(const pe::PeImage& image);

}  // namespace hzl
