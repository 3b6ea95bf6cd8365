#pragma once
// The programs a signed build carries, signed before they are packed: each
// source that is a PE file without a signature is copied into a folder only
// this account may use, under the source's own name (a folder of its own for
// each), and the copy is signed there; the sources themselves are never changed. A program that carries a signature already (a vendor's own
// or a redistributable's) keeps it. The copies and their folder go with the
// object.

#include <cstdint>
#include <string>
#include <vector>

#include "release/build_sources.h"
#include "release/signing.h"
#include "system/build_system.h"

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
    // The copies signed so far.
    const SignedFiles& Signed() const { return signed_; }

    // Signs a copy of the PE file `program`, signed or not, for a trial of the
    // signing setup; the copy goes with the object. Raises EHzlError as Take.
    void TryOn(const std::string& program);

private:
    static std::vector<std::uint8_t> ReadHead(InputFile& input);
    // Copies `input` (of `path`, whose first bytes `head` are read already) and
    // signs the copy; returns its path, and in `timeStamp` the time stamp its
    // signature carries.
    std::string SignCopy(const std::string& path, InputFile& input, const std::vector<std::uint8_t>& head,
                         std::string& timeStamp);

    const SigningOptions& options_;
    std::string folder_;
    std::vector<std::string> created_;  // the copies and their folders, in the order made
    SignedFiles signed_;                // what Take signed, for the summary
};

}  // namespace hzl
