// The Authenticode cryptography with the system's CryptoAPI: the message
// functions decode the PKCS#7 signed data and verify its signer (the signature
// over the signed attributes and the message digest over the signed content),
// the trust provider's decoder reads the image digest, and the time stamp
// token in the unsigned attributes is checked the same way.

#include <windows.h>
// After windows.h:
#include <wincrypt.h>
#include <wintrust.h>

#include <cstdio>
#include <cstring>

#include "authenticode/signature_crypto.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

// The message and certificate store calls take both encodings at once: the certificates are X.509,
// the message around them is PKCS#7. The structure decoders further down pass X509_ASN_ENCODING
// alone.
constexpr DWORD Encoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
// The content type ReadSignedDigest demands of the outer message before it decodes the content as
// an image digest.
constexpr const char* IndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
constexpr const char* TimeStampTokenOid = "1.3.6.1.4.1.311.3.3.1";
// The content type demanded inside a time stamp token, so that no other kind of signed message is
// read as a time stamp.
constexpr const char* TstInfoOid = "1.2.840.113549.1.9.16.1.4";

// Owns the handles of one decoded message. They stay null until OpenVerified fills them one by
// one, so a throw halfway releases just those already obtained. Copying is deleted because two
// owners would release the same handles twice.
struct Message {
    HCRYPTMSG handle = nullptr;
    HCERTSTORE store = nullptr;
    PCCERT_CONTEXT signer = nullptr;
    Message() = default;
    Message(const Message&) = delete;
    Message& operator=(const Message&) = delete;
    ~Message() {
        // Released in the reverse order of acquisition: the certificate came from the store, and
        // the store was opened on the message.
        if (signer != nullptr) CertFreeCertificateContext(signer);
        if (store != nullptr) CertCloseStore(store, 0);
        if (handle != nullptr) CryptMsgClose(handle);
    }
};

// Asks for the size with a null buffer, then fetches the value. The index is 0, so a signer
// parameter is that of the first signer, which OpenVerified makes sure is the only one. Some
// values are structures with pointers into this same buffer, so the caller must keep the vector
// while it reads them.
std::vector<std::uint8_t> Parameter(HCRYPTMSG message, DWORD type, const std::string& what) {
    DWORD size = 0;
    if (!CryptMsgGetParam(message, type, 0, nullptr, &size)) throw EHzlError(what + " is incomplete");
    std::vector<std::uint8_t> value(size);
    if (!CryptMsgGetParam(message, type, 0, value.data(), &size)) throw EHzlError(what + " is incomplete");
    // The second call reports the bytes really written, which may be fewer than first announced;
    // decoders and comparisons go by this length.
    value.resize(size);
    return value;
}

// Decodes `der` and verifies its one signer with the certificate it carries.
void OpenVerified(Message& message, std::span<const std::uint8_t> der, const std::string& what) {
    // Message type 0 lets the decoder take the type from the data itself.
    message.handle = CryptMsgOpenToDecode(Encoding, 0, 0, 0, nullptr, nullptr);
    if (message.handle == nullptr) throw EHzlError("the system's message decoder cannot be opened");
    // TRUE marks the last piece: the whole message is passed in one call, and its parameters are
    // read only after that.
    if (!CryptMsgUpdate(message.handle, der.data(), static_cast<DWORD>(der.size()), TRUE))
        throw EHzlError(what + " is not PKCS#7 signed data");
    // Later reads use signer index 0, so a second signer would go unverified and unnoticed; none
    // at all is refused too.
    DWORD signers = 0, size = sizeof signers;
    if (!CryptMsgGetParam(message.handle, CMSG_SIGNER_COUNT_PARAM, 0, &signers, &size) || signers != 1)
        throw EHzlError(what + " does not have exactly one signer");
    // Holds the issuer and serial number that the signer names, by which the certificate is looked
    // up in the store.
    std::vector<std::uint8_t> info = Parameter(message.handle, CMSG_SIGNER_CERT_INFO_PARAM, what);
    // This store consists of the certificates inside the message, so a match says nothing about
    // whether the system trusts it.
    message.store = CertOpenStore(CERT_STORE_PROV_MSG, Encoding, 0, 0, message.handle);
    if (message.store != nullptr)
        message.signer = CertGetSubjectCertificateFromStore(message.store, Encoding,
                                                            reinterpret_cast<PCERT_INFO>(info.data()));
    if (message.signer == nullptr) throw EHzlError(what + " does not carry its signer's certificate");
    // Callers read content, attributes and certificate fields only after this check has passed;
    // keep it ahead of any such use.
    if (!CryptMsgControl(message.handle, 0, CMSG_CTRL_VERIFY_SIGNATURE, message.signer->pCertInfo))
        throw EHzlError(what + ": the signature does not verify with the signer's certificate");
}

std::string InnerContentType(HCRYPTMSG message, const std::string& what) {
    const std::vector<std::uint8_t> type = Parameter(message, CMSG_INNER_CONTENT_TYPE_PARAM, what);
    // The identifier arrives with its terminating null counted in the size. Without the cut, the
    // 21 characters of IndirectDataOid would come back as a string of 22 and compare unequal.
    return std::string(reinterpret_cast<const char*>(type.data()), strnlen(reinterpret_cast<const char*>(type.data()), type.size()));
}

std::string NameText(CERT_NAME_BLOB& name) {
    char text[1024];
    const DWORD length = CertNameToStrA(X509_ASN_ENCODING, &name, CERT_X500_NAME_STR | CERT_NAME_STR_NO_QUOTING_FLAG, text, sizeof text);
    // The length counts the terminating null, so 1 means an empty name. An unreadable name yields
    // a placeholder and does not fail the check, since names are only reported.
    return length > 1 ? text : "(unreadable name)";
}

// A certificate's FILETIME is already in UTC, so no zone conversion is made before the suffix is
// added.
std::string TimeText(const FILETIME& time) {
    SYSTEMTIME parts;
    if (!FileTimeToSystemTime(&time, &parts)) return "(unreadable time)";
    char text[32];
    std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u UTC", parts.wYear, parts.wMonth, parts.wDay,
                  parts.wHour, parts.wMinute, parts.wSecond);
    return text;
}

ALG_ID AlgorithmOf(const std::string& oid) {
    if (oid == Sha1Oid) return CALG_SHA1;
    if (oid == Sha256Oid) return CALG_SHA_256;
    if (oid == Sha384Oid) return CALG_SHA_384;
    if (oid == Sha512Oid) return CALG_SHA_512;
    // 0 stands for an algorithm outside ImageDigestOids; the ImageDigest constructor turns it into
    // an error.
    return 0;
}

// CryptDecodeObjectEx with its own allocation, freed with the holder.
template <typename T>
struct Decoded {
    // The decoded structure and what it points to live in the allocated block, so a span made from
    // it by Blob is valid only as long as this holder.
    T* value = nullptr;
    Decoded(LPCSTR type, std::span<const std::uint8_t> der, const std::string& what) {
        DWORD size = 0;
        if (!CryptDecodeObjectEx(X509_ASN_ENCODING, type, der.data(), static_cast<DWORD>(der.size()),
                                 CRYPT_DECODE_ALLOC_FLAG, nullptr, &value, &size))
            throw EHzlError(what + " is malformed");
    }
    Decoded(const Decoded&) = delete;
    Decoded& operator=(const Decoded&) = delete;
    ~Decoded() { LocalFree(value); }
};

// The content octets of an OCTET STRING, or the bytes as they are when they
// are not one: the decoder hands a time stamp's content either way.
std::span<const std::uint8_t> OctetStringContents(std::span<const std::uint8_t> der) {
    // 0x04 is the OCTET STRING tag. A bare TSTInfo starts with the SEQUENCE tag 0x30 and is
    // returned unchanged here.
    if (der.size() < 2 || der[0] != 0x04) return der;
    std::size_t header = 2, length = der[1];
    // In the long form the low seven bits count the length bytes. For 04 82 01 00, lengthBytes is
    // 2, length becomes 0x0100 = 256 and header 4. A count of 0 (indefinite length) or above 4 is
    // not taken as an OCTET STRING.
    if (length & 0x80) {
        const std::size_t lengthBytes = length & 0x7F;
        if (lengthBytes == 0 || lengthBytes > 4 || der.size() < 2 + lengthBytes) return der;
        length = 0;
        for (std::size_t i = 0; i < lengthBytes; ++i) length = length << 8 | der[2 + i];
        header += lengthBytes;
    }
    // The length must cover the rest exactly: 04 03 and three more bytes gives 3 == 5 - 2 and
    // returns those three.
    return length == der.size() - header ? der.subspan(header) : der;
}

std::span<const std::uint8_t> Blob(const CRYPT_DER_BLOB& blob) { return {blob.pbData, blob.cbData}; }

// The digest algorithm of an AlgorithmIdentifier (a SEQUENCE whose first
// element is the OID), matched by the OID's encoding against those hzl knows.
std::string DigestOidOf(std::span<const std::uint8_t> algorithm, const std::string& what) {
    Decoded<CRYPT_SEQUENCE_OF_ANY> fields(X509_SEQUENCE_OF_ANY, algorithm, what);
    if (fields.value->cValue < 1) throw EHzlError(what + " is malformed");
    // Each element keeps its tag and length, which is why the table entries begin with 06 and a
    // length: 06 05 plus five bytes makes 7, 06 09 plus nine makes 11. The parameters that may
    // follow the OID are not examined.
    const std::span<const std::uint8_t> oid = Blob(fields.value->rgValue[0]);
    static const struct {
        const char* oid;
        std::uint8_t encoding[11];
        std::size_t size;
    } known[] = {{Sha1Oid, {0x06, 0x05, 0x2B, 0x0E, 0x03, 0x02, 0x1A}, 7},
                 {Sha256Oid, {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x01}, 11},
                 {Sha384Oid, {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x02}, 11},
                 {Sha512Oid, {0x06, 0x09, 0x60, 0x86, 0x48, 0x01, 0x65, 0x03, 0x04, 0x02, 0x03}, 11}};
    for (const auto& entry : known)
        if (oid.size() == entry.size && std::memcmp(oid.data(), entry.encoding, entry.size) == 0) return entry.oid;
    throw EHzlError(what + " uses an unknown digest algorithm");
}

// TSTInfo: version, policy, messageImprint (algorithm and digest), serial
// number, genTime, ... Read with the system's generic decoders, element by
// element, so that no decoder of the whole structure is needed.
struct TimeStampInfo {
    std::string imprintOid;
    std::vector<std::uint8_t> imprint;
    FILETIME time{};
};

TimeStampInfo ReadTimeStampInfo(std::span<const std::uint8_t> der, const std::string& what) {
    Decoded<CRYPT_SEQUENCE_OF_ANY> fields(X509_SEQUENCE_OF_ANY, der, what);
    // The first five elements of a TSTInfo are mandatory, so the fixed positions 2 (imprint) and 4
    // (time) hold; optional ones come later.
    if (fields.value->cValue < 5) throw EHzlError(what + " holds no time stamp information");
    Decoded<CRYPT_SEQUENCE_OF_ANY> imprint(X509_SEQUENCE_OF_ANY, Blob(fields.value->rgValue[2]), what);
    if (imprint.value->cValue != 2) throw EHzlError(what + " holds no message imprint");
    TimeStampInfo info;
    info.imprintOid = DigestOidOf(Blob(imprint.value->rgValue[0]), what);
    Decoded<CRYPT_DATA_BLOB> digest(X509_OCTET_STRING, Blob(imprint.value->rgValue[1]), what);
    // Copied, because the decoded block is freed when this function returns.
    info.imprint.assign(digest.value->pbData, digest.value->pbData + digest.value->cbData);
    DWORD size = sizeof info.time;
    const CRYPT_DER_BLOB& time = fields.value->rgValue[4];
    // Without the allocation flag the decoder writes straight into info.time, with size giving the
    // room. X509_CHOICE_OF_TIME accepts both ASN.1 time types.
    if (!CryptDecodeObjectEx(X509_ASN_ENCODING, X509_CHOICE_OF_TIME, time.pbData, time.cbData, 0, nullptr, &info.time,
                             &size))
        throw EHzlError(what + ": its time is malformed");
    return info;
}

// Goes through ImageDigest, so it raises an error for algorithms other than the four listed ones.
std::vector<std::uint8_t> Digest(const std::string& oid, std::span<const std::uint8_t> bytes) {
    ImageDigest digest(oid);
    digest.Update(bytes.data(), bytes.size());
    return digest.Finish();
}

// The time of the RFC 3161 token among the signer's unsigned attributes, after
// checking its own signature and that it stamps this signature; empty without one.
std::string TimeStampTime(HCRYPTMSG message) {
    // A missing token gives an empty time, but one that is present and does not check out raises
    // an error, which makes ReadSignedDigest fail as a whole.
    const std::string what = "the time stamp";
    DWORD size = 0;
    // A signer without unsigned attributes has none to give.
    if (!CryptMsgGetParam(message, CMSG_SIGNER_UNAUTH_ATTR_PARAM, 0, nullptr, &size) ||
        size < sizeof(CRYPT_ATTRIBUTES))
        return "";
    std::vector<std::uint8_t> buffer(size);
    if (!CryptMsgGetParam(message, CMSG_SIGNER_UNAUTH_ATTR_PARAM, 0, buffer.data(), &size)) return "";
    const auto* const attributes = reinterpret_cast<const CRYPT_ATTRIBUTES*>(buffer.data());
    for (DWORD i = 0; i < attributes->cAttr; ++i) {
        const CRYPT_ATTRIBUTE& attribute = attributes->rgAttr[i];
        if (std::strcmp(attribute.pszObjId, TimeStampTokenOid) != 0) continue;
        if (attribute.cValue < 1) throw EHzlError(what + " is empty");
        Message token;
        // A token is a complete signed message with its own signer and certificate, so it passes
        // through the same checks as the outer one.
        OpenVerified(token, {attribute.rgValue[0].pbData, attribute.rgValue[0].cbData}, what);
        if (InnerContentType(token.handle, what) != TstInfoOid) throw EHzlError(what + " holds no time stamp information");
        // OctetStringContents returns a view into this vector, so it must stay alive until the
        // information has been read.
        const std::vector<std::uint8_t> content = Parameter(token.handle, CMSG_CONTENT_PARAM, what);
        const TimeStampInfo info = ReadTimeStampInfo(OctetStringContents(content), what);
        const std::vector<std::uint8_t> signer = Parameter(message, CMSG_SIGNER_INFO_PARAM, "the signature");
        const CRYPT_DATA_BLOB& signature = reinterpret_cast<const CMSG_SIGNER_INFO*>(signer.data())->EncryptedHash;
        // EncryptedHash is the outer signature's value. Digesting it with the token's own
        // algorithm must give the imprint; this ties the token to this signature, and the vector
        // comparison covers the length as well.
        if (Digest(info.imprintOid, Blob(signature)) != info.imprint) throw EHzlError(what + " was made for another signature");
        return TimeText(info.time);
    }
    return "";
}

}  // namespace

// Zero means not acquired, so a constructor that fails halfway still releases what it got. The
// hash goes before the provider it was created in.
struct ImageDigest::State {
    HCRYPTPROV provider = 0;
    HCRYPTHASH hash = 0;
    ~State() {
        if (hash != 0) CryptDestroyHash(hash);
        if (provider != 0) CryptReleaseContext(provider, 0);
    }
};

ImageDigest::ImageDigest(const std::string& oid) : oid_(oid), state_(std::make_unique<State>()) {
    const ALG_ID algorithm = AlgorithmOf(oid);
    if (algorithm == 0 ||
        !CryptAcquireContextA(&state_->provider, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) ||
        !CryptCreateHash(state_->provider, algorithm, 0, 0, &state_->hash))
        throw EHzlError("digest algorithm " + DigestName(oid) + " is not available");
}

// Defaulted here, where State is complete, as the unique_ptr needs in order to delete it. A
// moved-from object has no state and must not be updated or finished.
ImageDigest::ImageDigest(ImageDigest&&) noexcept = default;
ImageDigest::~ImageDigest() = default;

void ImageDigest::Update(const std::uint8_t* bytes, std::size_t count) {
    while (count > 0) {
        // CryptHashData counts in a DWORD, so larger input goes in runs of at most 1 GiB:
        // 0x90000000 bytes become two runs of 0x40000000 and one of 0x10000000.
        const DWORD run = count > 0x40000000 ? 0x40000000 : static_cast<DWORD>(count);
        if (!CryptHashData(state_->hash, bytes, run, 0)) throw EHzlError("the image digest failed");
        bytes += run;
        count -= run;
    }
}

std::vector<std::uint8_t> ImageDigest::Finish() {
    DWORD size = 0, sizeSize = sizeof size;
    if (!CryptGetHashParam(state_->hash, HP_HASHSIZE, reinterpret_cast<BYTE*>(&size), &sizeSize, 0))
        throw EHzlError("the image digest failed");
    std::vector<std::uint8_t> value(size);
    // Reading the value closes the hash, so no Update may follow.
    if (!CryptGetHashParam(state_->hash, HP_HASHVAL, value.data(), &size, 0)) throw EHzlError("the image digest failed");
    return value;
}

SignedDigest ReadSignedDigest(std::span<const std::uint8_t> signedData) {
    const std::string what = "the signature";
    Message message;
    OpenVerified(message, signedData, what);
    // The content type is settled before decoding, as the content is read as
    // SPC_INDIRECT_DATA_CONTENT on the strength of it.
    if (InnerContentType(message.handle, what) != IndirectDataOid)
        throw EHzlError(what + " does not sign a program image digest");
    const std::vector<std::uint8_t> content = Parameter(message.handle, CMSG_CONTENT_PARAM, what);
    Decoded<SPC_INDIRECT_DATA_CONTENT> indirect(SPC_INDIRECT_DATA_CONTENT_STRUCT, content,
                                                what + ": its image digest");

    SignedDigest result;
    result.digestOid = indirect.value->DigestAlgorithm.pszObjId;
    // This is only the digest that was signed. The image itself is not seen here, so comparing the
    // two is left to the caller.
    result.digest.assign(indirect.value->Digest.pbData, indirect.value->Digest.pbData + indirect.value->Digest.cbData);
    // Points into the certificate context that `message` owns; the texts below are copies and
    // outlive it.
    PCERT_INFO const certificate = message.signer->pCertInfo;
    result.signer = NameText(certificate->Subject);
    result.issuer = NameText(certificate->Issuer);
    result.validFrom = TimeText(certificate->NotBefore);
    result.validUntil = TimeText(certificate->NotAfter);
    result.timeStamp = TimeStampTime(message.handle);
    return result;
}

}  // namespace hzl
