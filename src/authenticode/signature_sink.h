#pragma once
// The ByteSink that hands expanded bytes to a signature check, for the programs
// a pre-installer carries packed. Module-level state, one stream at a time.

#include <cstdint>

#include "authenticode/signature_stream.h"

namespace hzl {

// Starts feeding `stream`, which must stay in place while the expansion runs.
void StartSignatureSink(SignatureStream& stream);

// lzh::ByteSink.
void WriteToSignature(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted);

}  // namespace hzl
