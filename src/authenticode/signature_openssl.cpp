// The Authenticode cryptography with OpenSSL's libcrypto: PKCS#7 decoding, the
// signer's signature over its signed attributes, the message digest attribute
// over the signed content, and the RFC 3161 time stamp in the unsigned ones.

#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/pkcs7.h>
#include <openssl/ts.h>
#include <openssl/x509.h>

#include <cstring>

#include "authenticode/signature_crypto.h"
#include "authenticode/signature_openssl_support.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

// The content type of an Authenticode signature: SpcIndirectDataContent, which
// holds the image digest.
constexpr const char* IndirectDataOid = "1.3.6.1.4.1.311.2.1.4";
// The unsigned attribute that carries an RFC 3161 time stamp token.
constexpr const char* TimeStampTokenOid = "1.3.6.1.4.1.311.3.3.1";

using Pkcs7Ptr = std::unique_ptr<PKCS7, Releaser<PKCS7, PKCS7_free>>;
using X509SigPtr = std::unique_ptr<X509_SIG, Releaser<X509_SIG, X509_SIG_free>>;
using TstInfoPtr = std::unique_ptr<TS_TST_INFO, Releaser<TS_TST_INFO, TS_TST_INFO_free>>;
// Frees the elements along with the stack, and gives Releaser a function of one argument.
void FreeTypes(STACK_OF(ASN1_TYPE) * types) { sk_ASN1_TYPE_pop_free(types, ASN1_TYPE_free); }
using TypesPtr = std::unique_ptr<STACK_OF(ASN1_TYPE), Releaser<STACK_OF(ASN1_TYPE), FreeTypes>>;

std::string OidText(const ASN1_OBJECT* object) {
    char text[128];
    // The last argument asks for dotted numbers even when OpenSSL has a name for the object, so
    // the result compares with the constants above. The returned length is that of the full text,
    // so an identifier that did not fit gives an empty string rather than a cut one.
    const int length = OBJ_obj2txt(text, sizeof text, object, 1);
    return length > 0 && static_cast<std::size_t>(length) < sizeof text ? text : "";
}

// Null for an identifier outside ImageDigestOids, which the ImageDigest constructor reports as not
// available.
const EVP_MD* DigestByOid(const std::string& oid) {
    if (oid == Sha1Oid) return EVP_sha1();
    if (oid == Sha256Oid) return EVP_sha256();
    if (oid == Sha384Oid) return EVP_sha384();
    if (oid == Sha512Oid) return EVP_sha512();
    return nullptr;
}

std::vector<std::uint8_t> Digest(const EVP_MD* md, std::span<const std::uint8_t> bytes) {
    // Room for the largest digest OpenSSL offers; size then tells how much was filled, 32 bytes
    // for SHA-256.
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    if (EVP_Digest(bytes.data(), bytes.size(), value, &size, md, nullptr) != 1)
        throw EHzlError("the digest of the signed content cannot be computed");
    return {value, value + size};
}

// A view, not a copy: it is valid only while the structure that holds the string lives.
std::span<const std::uint8_t> Bytes(const ASN1_STRING* string) {
    return {ASN1_STRING_get0_data(string), static_cast<std::size_t>(ASN1_STRING_length(string))};
}

// The contents of a DER element without its tag and length: what PKCS#7 digests
// as the signed content.
std::span<const std::uint8_t> ElementContents(std::span<const std::uint8_t> element, const std::string& what) {
    const unsigned char* cursor = element.data();
    long length = 0;
    int tag = 0, tagClass = 0;
    // Moves the cursor past tag and length, so its distance from the start is the header size. For
    // 30 82 01 00 and 256 bytes of content that is 4, and the result is the 256 bytes. Bit 0x80
    // reports a bad header or a length beyond the element, and must be ruled out before length is
    // used.
    const int flags = ASN1_get_object(&cursor, &length, &tag, &tagClass, static_cast<long>(element.size()));
    if ((flags & 0x80) != 0 || (flags & V_ASN1_CONSTRUCTED) == 0)
        throw EHzlError(what + " is not a well-formed DER element");
    const std::size_t header = static_cast<std::size_t>(cursor - element.data());
    return element.subspan(header, static_cast<std::size_t>(length));
}

std::string NameText(const X509_NAME* name) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    // Drops the blanks around the equals sign, giving CN=Name instead of CN = Name, and leaves
    // characters outside ASCII as UTF-8 instead of escaping their bytes.
    const unsigned long flags = (XN_FLAG_ONELINE & ~XN_FLAG_SPC_EQ & ~ASN1_STRFLGS_ESC_MSB) | ASN1_STRFLGS_UTF8_CONVERT;
    if (!bio || X509_NAME_print_ex(bio.get(), name, 0, flags) < 0) return "(unreadable name)";
    char* text = nullptr;
    // The text belongs to the memory BIO and has no terminating null, so it is copied by length
    // before the BIO is released.
    const long length = BIO_get_mem_data(bio.get(), &text);
    return std::string(text, static_cast<std::size_t>(length));
}

// The one signer of `p7` and its certificate, found among those `p7` carries.
PKCS7_SIGNER_INFO* OnlySigner(PKCS7* p7, X509*& certificate, const std::string& what) {
    // Reads p7->d.sign further down, so `p7` must have come through DecodeSignedData. The signer
    // and the certificate are borrowed from it and must not be freed or outlive it.
    STACK_OF(PKCS7_SIGNER_INFO)* const signers = PKCS7_get_signer_info(p7);
    if (signers == nullptr || sk_PKCS7_SIGNER_INFO_num(signers) != 1)
        throw EHzlError(what + " does not have exactly one signer");
    PKCS7_SIGNER_INFO* const signer = sk_PKCS7_SIGNER_INFO_value(signers, 0);
    // The signer names its certificate by issuer and serial number. Finding it in the message does
    // not make it trusted.
    certificate = X509_find_by_issuer_and_serial(p7->d.sign->cert, signer->issuer_and_serial->issuer,
                                                 signer->issuer_and_serial->serial);
    if (certificate == nullptr) throw EHzlError(what + " does not carry its signer's certificate");
    return signer;
}

// The signer's message digest must be that of `content`, and its signature must
// verify over its signed attributes with the key of `certificate`.
void VerifySigner(PKCS7_SIGNER_INFO* signer, X509* certificate, std::span<const std::uint8_t> content,
                  const std::string& what) {
    // The proof has two links: the content must match the digest in the signed attributes, and the
    // signature must cover those attributes. With either link left out, the content would not be
    // bound to the signer's key.
    const EVP_MD* const md = EVP_get_digestbyobj(signer->digest_alg->algorithm);
    if (md == nullptr) throw EHzlError(what + ": unknown digest algorithm " + OidText(signer->digest_alg->algorithm));
    const ASN1_TYPE* const messageDigest = PKCS7_get_signed_attribute(signer, NID_pkcs9_messageDigest);
    // The type is tested before the union member octet_string is read, which would be meaningless
    // for another type.
    if (messageDigest == nullptr || messageDigest->type != V_ASN1_OCTET_STRING)
        throw EHzlError(what + " has no message digest among its signed attributes");
    const std::span<const std::uint8_t> signedDigest = Bytes(messageDigest->value.octet_string);
    const std::vector<std::uint8_t> computed = Digest(md, content);
    // Sizes are compared first, so that memcmp cannot read past a shorter attribute.
    if (signedDigest.size() != computed.size() || std::memcmp(signedDigest.data(), computed.data(), computed.size()) != 0)
        throw EHzlError(what + ": the signed content does not match its message digest");

    unsigned char* attributes = nullptr;
    // The message stores the attributes under an implicit context tag, but the signature is made
    // over them encoded as a SET. PKCS7_ATTR_VERIFY encodes them with that tag and in their stored
    // order; the bytes as they stand in the message would not verify.
    const int attributesSize = ASN1_item_i2d(reinterpret_cast<ASN1_VALUE*>(signer->auth_attr), &attributes,
                                             ASN1_ITEM_rptr(PKCS7_ATTR_VERIFY));
    if (attributesSize <= 0) throw EHzlError(what + ": its signed attributes cannot be encoded");
    MdContextPtr context(EVP_MD_CTX_new());
    // The OpenSSL calls may return 0 or a negative value on failure, so only 1 counts as success.
    const bool verified =
        context && EVP_DigestVerifyInit(context.get(), nullptr, md, nullptr, X509_get0_pubkey(certificate)) == 1 &&
        EVP_DigestVerify(context.get(), signer->enc_digest->data, static_cast<std::size_t>(signer->enc_digest->length),
                         attributes, static_cast<std::size_t>(attributesSize)) == 1;
    // Freed before the throw, because OpenSSL allocated this buffer and no holder owns it.
    OPENSSL_free(attributes);
    if (!verified) throw EHzlError(what + ": the signature does not verify with the signer's certificate");
}

Pkcs7Ptr DecodeSignedData(std::span<const std::uint8_t> der, const std::string& what) {
    // The decoder advances the pointer it is given, so it gets a copy. Bytes after the end of the
    // structure are not examined.
    const unsigned char* cursor = der.data();
    Pkcs7Ptr p7(d2i_PKCS7(nullptr, &cursor, static_cast<long>(der.size())));
    if (!p7) throw EHzlError(what + " is not PKCS#7 signed data");
    // Once these members are known to be present, the callers read p7->d.sign->contents without
    // testing again.
    if (!PKCS7_type_is_signed(p7.get()) || p7->d.sign == nullptr || p7->d.sign->contents == nullptr)
        throw EHzlError(what + " is not PKCS#7 signed data");
    return p7;
}

// The time of the RFC 3161 token among the signer's unsigned attributes, after
// checking that the token signs a digest of this signature; empty without one.
std::string TimeStampTime(PKCS7_SIGNER_INFO* signer) {
    const std::string what = "the time stamp";
    // The count of a null stack is -1, so a signature without unsigned attributes skips the loop
    // and gives an empty time. The first token found decides: it either returns its time or raises
    // an error.
    for (int i = 0; i < sk_X509_ATTRIBUTE_num(signer->unauth_attr); ++i) {
        X509_ATTRIBUTE* const attribute = sk_X509_ATTRIBUTE_value(signer->unauth_attr, i);
        if (OidText(X509_ATTRIBUTE_get0_object(attribute)) != TimeStampTokenOid) continue;
        const ASN1_TYPE* const value = X509_ATTRIBUTE_get0_type(attribute, 0);
        if (value == nullptr || value->type != V_ASN1_SEQUENCE) throw EHzlError(what + " is not a time stamp token");
        // A SEQUENCE held in an ASN1_TYPE keeps its whole encoding, tag and length included, which
        // is what the PKCS#7 decoder expects.
        Pkcs7Ptr token = DecodeSignedData(Bytes(value->value.sequence), what);
        const PKCS7* const content = token->d.sign->contents;
        // PKCS#7 has no member of its own for this content type, so OpenSSL keeps the content in
        // d.other, whose type must be checked before its value is read.
        if (OBJ_obj2nid(content->type) != NID_id_smime_ct_TSTInfo || content->d.other == nullptr ||
            content->d.other->type != V_ASN1_OCTET_STRING)
            throw EHzlError(what + " holds no time stamp information");
        const std::span<const std::uint8_t> infoBytes = Bytes(content->d.other->value.octet_string);
        X509* certificate = nullptr;
        PKCS7_SIGNER_INFO* const stamper = OnlySigner(token.get(), certificate, what);
        // The octet string's bytes are already without tag and length, so they are digested as
        // they are, unlike the SEQUENCE in ReadSignedDigest, which goes through ElementContents
        // first.
        VerifySigner(stamper, certificate, infoBytes, what);

        const unsigned char* cursor = infoBytes.data();
        TstInfoPtr info(d2i_TS_TST_INFO(nullptr, &cursor, static_cast<long>(infoBytes.size())));
        if (!info) throw EHzlError(what + " holds no time stamp information");
        TS_MSG_IMPRINT* const imprint = TS_TST_INFO_get_msg_imprint(info.get());
        const EVP_MD* const md = EVP_get_digestbyobj(TS_MSG_IMPRINT_get_algo(imprint)->algorithm);
        if (md == nullptr) throw EHzlError(what + " uses an unknown digest algorithm");
        // The imprint must be the digest of the outer signature's value, made with the algorithm
        // the token names. A valid token taken from another signature fails here.
        const std::vector<std::uint8_t> stamped = Digest(md, Bytes(signer->enc_digest));
        const std::span<const std::uint8_t> imprinted = Bytes(TS_MSG_IMPRINT_get_msg(imprint));
        if (imprinted.size() != stamped.size() || std::memcmp(imprinted.data(), stamped.data(), stamped.size()) != 0)
            throw EHzlError(what + " was made for another signature");
        return TimeText(TS_TST_INFO_get_time(info.get()));
    }
    return "";
}

}  // namespace

struct ImageDigest::State {
    MdContextPtr context;
};

ImageDigest::ImageDigest(const std::string& oid) : oid_(oid), state_(std::make_unique<State>()) {
    const EVP_MD* const md = DigestByOid(oid);
    state_->context.reset(EVP_MD_CTX_new());
    // EVP_DigestInit_ex is reached only with a known algorithm and an allocated context; either
    // one missing gives the same error.
    if (md == nullptr || !state_->context || EVP_DigestInit_ex(state_->context.get(), md, nullptr) != 1)
        throw EHzlError("digest algorithm " + DigestName(oid) + " is not available");
}

// Defaulted where State is complete, which deleting it through the unique_ptr requires. A
// moved-from object has no context left and must not be used.
ImageDigest::ImageDigest(ImageDigest&&) noexcept = default;
ImageDigest::~ImageDigest() = default;

void ImageDigest::Update(const std::uint8_t* bytes, std::size_t count) {
    if (EVP_DigestUpdate(state_->context.get(), bytes, count) != 1) throw EHzlError("the image digest failed");
}

std::vector<std::uint8_t> ImageDigest::Finish() {
    unsigned char value[EVP_MAX_MD_SIZE];
    unsigned int size = 0;
    // Finalizing ends the running hash, so this is called once, after the last Update.
    if (EVP_DigestFinal_ex(state_->context.get(), value, &size) != 1) throw EHzlError("the image digest failed");
    return {value, value + size};
}

SignedDigest ReadSignedDigest(std::span<const std::uint8_t> signedData) {
    const std::string what = "the signature";
    Pkcs7Ptr p7 = DecodeSignedData(signedData, what);
    const PKCS7* const content = p7->d.sign->contents;
    if (OidText(content->type) != IndirectDataOid || content->d.other == nullptr ||
        content->d.other->type != V_ASN1_SEQUENCE)
        throw EHzlError(what + " does not sign a program image digest");
    // The whole element with its tag and length, still owned by p7: the decoder below needs the
    // header, while the message digest leaves it out.
    const std::span<const std::uint8_t> indirectData = Bytes(content->d.other->value.sequence);

    // SpcIndirectDataContent: a SEQUENCE of the image's description and a
    // DigestInfo of its digest.
    const unsigned char* cursor = indirectData.data();
    TypesPtr fields(d2i_ASN1_SEQUENCE_ANY(nullptr, &cursor, static_cast<long>(indirectData.size())));
    // Position 1 is the DigestInfo; its type is checked before it is read as a sequence. The
    // image's description at position 0 is not used.
    if (!fields || sk_ASN1_TYPE_num(fields.get()) < 2 || sk_ASN1_TYPE_value(fields.get(), 1)->type != V_ASN1_SEQUENCE)
        throw EHzlError(what + ": its signed content holds no image digest");
    const std::span<const std::uint8_t> digestInfo = Bytes(sk_ASN1_TYPE_value(fields.get(), 1)->value.sequence);
    cursor = digestInfo.data();
    // X509_SIG has the same layout as a DigestInfo, an algorithm identifier followed by an octet
    // string, so its decoder serves here.
    X509SigPtr imageDigest(d2i_X509_SIG(nullptr, &cursor, static_cast<long>(digestInfo.size())));
    if (!imageDigest) throw EHzlError(what + ": its image digest is malformed");
    const X509_ALGOR* algorithm = nullptr;
    const ASN1_OCTET_STRING* digest = nullptr;
    // Both pointers are borrowed from imageDigest, which must live until the result is filled.
    X509_SIG_get0(imageDigest.get(), &algorithm, &digest);

    X509* certificate = nullptr;
    PKCS7_SIGNER_INFO* const signer = OnlySigner(p7.get(), certificate, what);
    // The image digest was decoded before this check, but nothing taken from the message is
    // returned unless it passes.
    VerifySigner(signer, certificate, ElementContents(indirectData, "its signed content"), what);

    SignedDigest result;
    result.digestOid = OidText(algorithm->algorithm);
    const std::span<const std::uint8_t> digestBytes = Bytes(digest);
    result.digest.assign(digestBytes.begin(), digestBytes.end());
    result.signer = NameText(X509_get_subject_name(certificate));
    result.issuer = NameText(X509_get_issuer_name(certificate));
    result.validFrom = TimeText(X509_get0_notBefore(certificate));
    result.validUntil = TimeText(X509_get0_notAfter(certificate));
    // Comes after VerifySigner, so the signature value that a token's imprint is compared with has
    // already been verified.
    result.timeStamp = TimeStampTime(signer);
    return result;
}

}  // namespace hzl
