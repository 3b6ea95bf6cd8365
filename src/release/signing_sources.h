#pragma once
// The programs a signed build carries, signed before they are packed: each
// source that is a PE file without a signature is copied into a folder only
// this account may use, under the source's own name (a folder of its own for
// each), and the copy is signed there; the sources themselves are never changed. A program that carries a signature already (a vendor's own
// or a redistributable's) keeps it. The copies and their folder go with the
// object.

#include <string>

#include "release/build_sources.h"
#include "release/signing.h"

namespace hzl {

class SignedSources {
public:
    explicit SignedSources(const SigningOptions& options);
    ~SignedSources();
    SignedSources(const SignedSources&) = delete;
    SignedSources& operator=(const SignedSources&) = delete;

    // The file to take for `source`: a signed copy of it when it is a program
    // without a signature, else `source` itself. Raises EHzlError naming the
    // source when it cannot be read or signed.
    SourceFile Take(const SourceFile& source);

private:
    const SigningOptions& options_;
    std::string folder_;
    std::vector<std::string> created_;  // the copies and their folders, in the order made
};

}  // namespace hzl
