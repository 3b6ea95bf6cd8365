#pragma once
// A trial of token signing before any work. PIN, token, key and certificate
// belong together, and whether they do only the token can tell: so a scratch
// copy of a program is signed once, and a wrong PIN, a token or key the URI does
// not find, or a certificate of another key is refused before anything is packed,
// naming hzl's options. The other ways' files are checked by CheckSigningSetup.

#include <string>

#include "release/signing.h"

namespace hzl {

// Signs a scratch copy of the PE file `program` (the stub) in a private folder
// when `options` sign with a PKCS#11 token, after CheckSigningSetup accepted
// them; raises ESigningRefused saying which option is wrong when it fails.
void TryTokenSigning(const SigningOptions& options, const std::string& program);

}  // namespace hzl
