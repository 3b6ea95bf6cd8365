// Any bytes through the Authenticode check of hzl list and hzl test: the
// stream that finds the headers, hashes the image and keeps the certificate
// table, fed in pieces of a size the first byte sets (as a file or an
// expansion hands them over), then the signature's decoding and verification
// on the bytes as a certificate table's entry holds them. Each input gets a
// verdict, never a crash or a read outside the input.
//
// Seeds (corpus/signature, after the piece-size byte): a 4.5 KB program of the
// PE corpus signed with a throwaway EC certificate, the same with an RFC 3161
// time stamp (osslsigncode's own time-stamp authority), and the signed data of
// the latter alone.
#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "authenticode/signature_stream.h"
#include "runtime/exception.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = 1 + static_cast<std::size_t>(data[0]) * 61;
    hzl::SignatureStream stream;
    for (std::size_t at = 1; at < size; at += piece) stream.Feed(data + at, std::min(piece, size - at));
    stream.Finish();
    try {
        hzl::ReadSignedDigest({data + 1, size - 1});
    } catch (const rtl::Exception&) {
    }
    return 0;
}
