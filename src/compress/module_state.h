#pragma once
// The state of the compress module: the two file-name settings, which the caller
// writes before each expansion and which last as long as the process, and the
// handles, transfer buffers and adapter positions, which exist only during one
// expansion. One expansion at a time: nothing here is guarded.

#include <cstdint>
#include <string>

#include "runtime/exception.h"

namespace compress {

// Every failure this module reports itself.
RTL_DECLARE_EXCEPTION(ELzrw1Exception);

inline constexpr std::uint16_t IOBufferSize = 0x8000;  // bytes of each transfer buffer in use
// Each buffer is obtained 16 bytes larger than it is used; the spare bytes are
// never touched.
inline constexpr std::int32_t IOBufferBlockSize = IOBufferSize + 16;

extern std::string InFileName;   // the container to expand; only read, and quoted unchanged in messages
extern std::string OutFileName;  // the file to produce; same lifetime

// The message of the failure that ended the last expansion of ExpandCompressedFile,
// for a report of why; empty at start, and cleared when an expansion starts.
extern std::string LastFailureMessage;

// Open only when greater than 0; 0 = none; a failed open leaves the platform's
// negative value. Both keep their last (closed) values after an expansion.
extern std::int32_t InHandle;
extern std::int32_t OutHandle;

// Blocks of IOBufferBlockSize bytes from rtl::GetMem during an expansion, null
// outside one.
extern std::uint8_t* InBuffer;
extern std::uint8_t* OutBuffer;

// CRC-32 of the bytes the current or last decoding wrote to OutHandle, reset
// before each decoding: a caller that knows what the output must be can check
// it without reading the file back. It is taken only while KeepWrittenDigest is
// set (by such a caller; it stays set), and stays 0 otherwise.
extern std::uint32_t WrittenDigest;
extern bool KeepWrittenDigest;

// Adapter positions, reset before each decoding. Both positions are 1-based and
// stay between 1 and IOBufferSize + 1.
extern std::uint16_t InBufferPos;   // next byte to deliver; > InBufferLen when none is left
extern std::int32_t InBufferLen;    // valid bytes in InBuffer, 0..IOBufferSize (negative after a failed read)
extern std::uint16_t OutBufferPos;  // where the next byte goes; OutBufferPos - 1 bytes are held

}  // namespace compress
