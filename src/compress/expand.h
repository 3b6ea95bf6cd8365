#pragma once
// Expansion of one compressed container file (container_format.h) into the file
// it was made from.
//
// Calling sequence: set InFileName and OutFileName (module_state.h), then call
// ExpandCompressedFile, which answers 1 or -1, or ExpandFileUnguarded, which
// raises the failure instead. One expansion obtains the two transfer buffers,
// opens the input, creates the output, checks the signature, reads the unpacked
// size and lets the LZH decoder (lzh::LZHUnpackWith, with the adapters built in)
// write the output through ReadBlock and WriteBlock.
// When anything fails after the output was created, the output is closed and
// deleted. Neither the produced length nor the input left over is checked: the
// decoder's own verdict decides whether the stream was complete.

#include <cstdint>

#include "compress/module_state.h"

namespace compress {

// 1 when the output was produced, -1 on any failure; lets nothing out. The
// failure's message is kept in LastFailureMessage.
std::int32_t ExpandCompressedFile();

// 1 when it returns; every failure is raised (ELzrw1Exception, the decoder's
// lzh::ElzhException, or whatever the platform's routines raised).
std::int32_t ExpandFileUnguarded();

// Decodes the body: expects the input open just after the signature, the output
// open and empty, and both buffers obtained.
void ExpandLZHBody();

// Returns when a read delivered what was asked; raises the header read error otherwise.
void CheckReadCount(std::int32_t read, std::int32_t requested);

}  // namespace compress
