#pragma once
// How hzl list and hzl test put a signature check into words.

#include <string>
#include <vector>

#include "authenticode/signature_stream.h"

namespace hzl {

// The signer, its issuer, the certificate's validity and the time stamp, one
// "name: value" line each; none when the signature could not be read.
std::vector<std::string> SignatureDetails(const SignatureCheck& check);

// For hzl test: prints "SUBJECT: signature matches (...)" for a signature that
// matches and reports "SUBJECT: signature does NOT match the file: ..." as a
// failure; says nothing for a file without one. False on a mismatch.
bool ReportSignature(const std::string& subject, const SignatureCheck& check);

}  // namespace hzl
