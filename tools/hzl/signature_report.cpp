#include "signature_report.h"

#include <cstdio>

#include "file_report.h"

namespace hzl {

std::vector<std::string> SignatureDetails(const SignatureCheck& check) {
    // SignatureStream::Finish sets this flag once the signed data has been read and verified,
    // before it compares digests. A file whose digest differs can therefore still list its signer.
    if (!check.signatureRead) return {};
    const SignedDigest& signature = check.signature;
    return {"signer:     " + signature.signer, "issuer:     " + signature.issuer,
            "valid:      " + signature.validFrom + " to " + signature.validUntil,
            "time stamp: " + (signature.timeStamp.empty()
                                  ? "none (the signature stops verifying when the certificate expires)"
                                  : signature.timeStamp)};
}

bool ReportSignature(const std::string& subject, const SignatureCheck& check) {
    switch (check.verdict) {
        case SignatureCheck::Verdict::NotProgram:
        case SignatureCheck::Verdict::Unsigned:
            return true;
        case SignatureCheck::Verdict::Matches:
            std::printf("%s: %s\n", subject.c_str(), VerdictText(check).c_str());
            return true;
        case SignatureCheck::Verdict::DoesNotMatch:
            break;
    }
    ReportFailure(subject, VerdictText(check));
    return false;
}

}  // namespace hzl
