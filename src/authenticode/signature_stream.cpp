#include "authenticode/signature_stream.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <utility>

#include "pe/byte_reader.h"
#include "system/hzl_error.h"
#include "system/open_file.h"

namespace hzl {
namespace {

constexpr std::uint16_t Pe32Magic = 0x10B;
constexpr std::uint16_t Pe32PlusMagic = 0x20B;
constexpr unsigned CertificateIndex = 4;
constexpr std::uint16_t CertificateRevision = 0x0200;
constexpr std::uint16_t PkcsSignedData = 0x0002;
constexpr std::int32_t ReadBlockSize = 1 << 16;

std::uint16_t U16(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}
std::uint32_t U32(const std::vector<std::uint8_t>& bytes, std::uint64_t at) {
    return U16(bytes, at) | static_cast<std::uint32_t>(U16(bytes, at + 2)) << 16;
}

// The bytes of the DER element at the start of `bytes` (tag, length and
// content); 0 when it states no definite length of at most 32 bits.
std::uint64_t DerElementSize(std::span<const std::uint8_t> bytes) {
    if (bytes.size() < 2) return 0;
    if ((bytes[1] & 0x80) == 0) return 2u + bytes[1];
    const std::size_t lengthBytes = bytes[1] & 0x7F;
    if (lengthBytes == 0 || lengthBytes > 4 || bytes.size() < 2 + lengthBytes) return 0;
    std::uint64_t length = 0;
    for (std::size_t i = 0; i < lengthBytes; ++i) length = length << 8 | bytes[2 + i];
    return 2 + lengthBytes + length;
}

// The table holds one signature and nothing else: bytes past its entry (the
// entry's length rounded up to 8) are refused, and so is padding after the
// signed data that is not zero, since neither is covered by the signature.
void CheckSignatureIsAlone(const std::vector<std::uint8_t>& table, std::uint32_t entryLength) {
    const std::uint64_t entryEnd = (std::uint64_t{entryLength} + 7) / 8 * 8;
    if (table.size() > entryEnd)
        throw EHzlError(std::to_string(table.size() - entryEnd) +
                        " bytes in the certificate table follow its signature, which does not cover them");
    const std::uint64_t signedData =
        DerElementSize(std::span<const std::uint8_t>(table).subspan(8, entryLength - 8));
    if (signedData == 0 || 8 + signedData > entryLength)
        throw EHzlError("the certificate table's entry does not hold one DER-encoded signature of " +
                        std::to_string(entryLength - 8) + " bytes or fewer");
    if (std::any_of(table.begin() + static_cast<std::ptrdiff_t>(8 + signedData), table.end(),
                    [](std::uint8_t byte) { return byte != 0; }))
        throw EHzlError("the padding after the signature in the certificate table is not zero");
}

}  // namespace

std::string VerdictText(const SignatureCheck& check) {
    if (check.verdict == SignatureCheck::Verdict::Matches)
        return "signature matches (" + DigestName(check.signature.digestOid) + ")";
    return "signature does NOT match the file: " + check.reason;
}

std::string DigestName(const std::string& oid) {
    if (oid == Sha1Oid) return "SHA-1";
    if (oid == Sha256Oid) return "SHA-256";
    if (oid == Sha384Oid) return "SHA-384";
    if (oid == Sha512Oid) return "SHA-512";
    return oid;
}

SignatureStream::SignatureStream() {
    for (const char* oid : ImageDigestOids) digests_.emplace_back(oid);
}

SignatureStream::SignatureStream(DecodedSignature ahead) : ahead_(std::move(ahead)) {
    const std::string& oid = ahead_->signature.digestOid;
    const bool known = std::find(std::begin(ImageDigestOids), std::end(ImageDigestOids), oid) != std::end(ImageDigestOids);
    if (ahead_->read && known)
        digests_.emplace_back(oid);
    else
        for (const char* each : ImageDigestOids) digests_.emplace_back(each);
}

// PE32 and PE32+ differ in where the data directories start; the checksum
// lies 64 bytes into the optional header in both.
bool SignatureStream::ReadLayout() {
    const std::uint64_t have = headers_.size();
    if (have < 64) return false;
    if (U16(headers_, 0) != 0x5A4D) return state_ = State::NotProgram, true;
    const std::uint64_t peHeader = U32(headers_, 0x3C);
    const std::uint64_t optional = peHeader + 24;
    if (optional + 2 > MaxHeaderBytes) return state_ = State::NotProgram, true;
    if (have < optional + 2) return false;
    if (U32(headers_, peHeader) != 0x00004550) return state_ = State::NotProgram, true;
    const std::uint16_t magic = U16(headers_, optional);
    if (magic != Pe32Magic && magic != Pe32PlusMagic) return state_ = State::NotProgram, true;
    const std::uint64_t directories = optional + (magic == Pe32Magic ? 96 : 112);
    const std::uint64_t optionalSize = U16(headers_, peHeader + 20);
    const std::uint64_t entry = directories + 8 * CertificateIndex;
    if (have < entry + 8) return false;
    const std::uint32_t directoryCount = U32(headers_, directories - 4);
    if (directoryCount <= CertificateIndex || entry + 8 > optional + optionalSize) return state_ = State::Unsigned, true;
    tableAt_ = U32(headers_, entry);
    tableSize_ = U32(headers_, entry + 4);
    if (tableAt_ == 0 || tableSize_ == 0) return state_ = State::Unsigned, true;
    checkSumAt_ = optional + 64;
    directoryAt_ = entry;
    state_ = State::Image;
    return true;
}

SignatureStream::Kind SignatureStream::FileKind() const {
    switch (state_) {
        case State::Headers: return Kind::Unknown;
        case State::NotProgram: return Kind::NotProgram;
        case State::Unsigned: return Kind::Unsigned;
        case State::Image: break;
    }
    return Kind::Signed;
}

void SignatureStream::Feed(const std::uint8_t* bytes, std::size_t count) {
    if (state_ == State::Headers) {
        const std::size_t taken = static_cast<std::size_t>(
            std::min<std::uint64_t>(count, HeaderWindowBytes - headers_.size()));
        headers_.insert(headers_.end(), bytes, bytes + taken);
        if (!ReadLayout()) {
            if (taken == count) return;
            state_ = State::NotProgram;
        }
        if (state_ != State::Image) return;
        std::vector<std::uint8_t> seen;
        seen.swap(headers_);
        Consume(seen.data(), seen.size());
        bytes += taken;
        count -= taken;
    }
    if (state_ == State::Image) Consume(bytes, count);
}

// Bytes before the table go into the digests, less the checksum and the
// directory entry; the table's bytes are kept; those after it are counted.
void SignatureStream::Consume(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        std::uint64_t run = count;
        if (position_ < tableAt_) {
            run = std::min<std::uint64_t>(run, tableAt_ - position_);
            bool skipped = false;
            for (const auto& [at, size] : {std::pair<std::uint64_t, std::uint64_t>{checkSumAt_, 4}, {directoryAt_, 8}}) {
                if (position_ >= at && position_ < at + size) {
                    run = std::min<std::uint64_t>(run, at + size - position_);
                    skipped = true;
                } else if (position_ < at) {
                    run = std::min<std::uint64_t>(run, at - position_);
                }
            }
            if (!skipped)
                for (ImageDigest& digest : digests_) digest.Update(bytes, static_cast<std::size_t>(run));
        } else if (position_ < tableAt_ + tableSize_) {
            run = std::min<std::uint64_t>(run, tableAt_ + tableSize_ - position_);
            if (table_.size() + run <= MaxCertificateTableBytes) table_.insert(table_.end(), bytes, bytes + run);
        } else {
            bytesAfterTable_ += run;
        }
        position_ += run;
        bytes += run;
        count -= static_cast<std::size_t>(run);
    }
}

SignatureCheck SignatureStream::Finish() {
    SignatureCheck check;
    if (state_ == State::Headers || state_ == State::NotProgram) return check;
    if (state_ == State::Unsigned) {
        check.verdict = SignatureCheck::Verdict::Unsigned;
        return check;
    }
    check.verdict = SignatureCheck::Verdict::DoesNotMatch;
    try {
        if (tableAt_ < directoryAt_ + 8)
            throw EHzlError("the certificate table at " + pe::Hex(tableAt_) + " overlaps the headers");
        if (tableSize_ > MaxCertificateTableBytes)
            throw EHzlError("the certificate table of " + std::to_string(tableSize_) + " bytes is larger than " +
                            std::to_string(MaxCertificateTableBytes));
        if (table_.size() < tableSize_)
            throw EHzlError("the certificate table (" + std::to_string(tableSize_) + " bytes at " + pe::Hex(tableAt_) +
                            ") runs past the end of the file");
        if (bytesAfterTable_ > 0)
            throw EHzlError(std::to_string(bytesAfterTable_) +
                            " bytes follow the certificate table, which the signature does not cover");
        // The first entry of the table: its length, revision and type, then the
        // signed data.
        if (tableSize_ < 8) throw EHzlError("the certificate table is too short for an entry");
        const std::uint32_t entryLength = U32(table_, 0);
        if (entryLength < 8 || entryLength > tableSize_)
            throw EHzlError("the certificate table's entry states " + std::to_string(entryLength) + " bytes");
        if (U16(table_, 4) != CertificateRevision || U16(table_, 6) != PkcsSignedData)
            throw EHzlError("the certificate table's entry is not a PKCS#7 signature (revision " + pe::Hex(U16(table_, 4)) +
                            ", type " + pe::Hex(U16(table_, 6)) + ")");
        CheckSignatureIsAlone(table_, entryLength);
        check.signature = ReadSignature(std::span<const std::uint8_t>(table_).subspan(8, entryLength - 8));
        check.signatureRead = true;
        const auto digest = std::find_if(digests_.begin(), digests_.end(),
                                         [&](const ImageDigest& d) { return d.Oid() == check.signature.digestOid; });
        if (digest == digests_.end())
            throw EHzlError("the signature's digest algorithm " + DigestName(check.signature.digestOid) +
                            " is not supported");
        if (digest->Finish() != check.signature.digest)
            throw EHzlError("the " + DigestName(digest->Oid()) + " digest of the image differs from the signed one");
        check.verdict = SignatureCheck::Verdict::Matches;
    } catch (const EHzlError& failure) {
        check.reason = failure.Message();
    }
    return check;
}

SignedDigest SignatureStream::ReadSignature(std::span<const std::uint8_t> signedData) const {
    if (!ahead_ || !std::ranges::equal(signedData, ahead_->signedData)) return ReadSignedDigest(signedData);
    if (!ahead_->read) throw EHzlError(ahead_->failure);
    return ahead_->signature;
}

SignatureCheck CheckFileSignature(const std::string& path) {
    OpenFile file = OpenFile::ForReading(path);
    SignatureStream stream;
    std::vector<std::uint8_t> block(ReadBlockSize);
    for (;;) {
        const std::int32_t count = platform::FileRead(file.Handle(), block.data(), ReadBlockSize);
        if (count < 0) throw EHzlError("read error");
        if (count == 0) break;
        stream.Feed(block.data(), static_cast<std::size_t>(count));
    }
    return stream.Finish();
}

namespace {

// The image's signature decoded from its certificate table; none when the
// table cannot be read here (the stream then reads it and says why).
std::optional<DecodedSignature> DecodeImageSignature(const pe::PeImage& image) {
    const pe::DataDirectory& table = image.certificateTable;
    if (!image.IsSigned() || table.size < 8 || table.size > MaxCertificateTableBytes) return std::nullopt;
    try {
        const std::vector<std::uint8_t> bytes = pe::ReadBytes(image, table.address, table.size);
        const std::uint32_t length = U32(bytes, 0);
        if (length < 8 || length > bytes.size()) return std::nullopt;
        DecodedSignature decoded;
        decoded.signedData.assign(bytes.begin() + 8, bytes.begin() + length);
        try {
            decoded.signature = ReadSignedDigest(decoded.signedData);
            decoded.read = true;
        } catch (const EHzlError& failure) {
            decoded.failure = failure.Message();
        }
        return decoded;
    } catch (const rtl::Exception&) {
        return std::nullopt;  // the same fault shows, with its reason, when the stream reads the table
    }
}

}  // namespace

void FeedImageBytes(SignatureStream& stream, const pe::PeImage& image, std::uint64_t offset, std::uint64_t count) {
    pe::StreamBytes(image, offset, count,
                    [&](std::span<const std::uint8_t> chunk) { stream.Feed(chunk.data(), chunk.size()); });
}

SignatureCheck CheckImageSignature(const pe::PeImage& image) {
    std::optional<DecodedSignature> decoded = DecodeImageSignature(image);
    SignatureStream stream = decoded ? SignatureStream(std::move(*decoded)) : SignatureStream();
    FeedImageBytes(stream, image, 0, image.fileSize);
    return stream.Finish();
}

}  // namespace hzl
