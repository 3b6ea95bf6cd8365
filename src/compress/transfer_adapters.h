#pragma once
// The buffered transfer adapters between the LZH decoder and the two open files.
//
// ReadBlock is the decoder's ByteSource over InHandle, WriteBlock its ByteSink
// over OutHandle. Each keeps one IOBufferSize buffer (InBuffer, OutBuffer), so the
// files are read and written in blocks of 32,768 bytes however small the requests.
// The expansion obtains the buffers, opens the files and resets the positions
// (InBufferPos = 1, InBufferLen = 0, OutBufferPos = 1) and WrittenDigest before
// each decoding, and ends it with one WriteBlock of count 0. Every block written
// out is added to WrittenDigest while KeepWrittenDigest is set. Neither adapter
// restores its state after a failure: the expansion that called it ends.

#include <cstdint>

#include "compress/module_state.h"

namespace compress {

// Every request that the inline paths of ReadBlock and WriteBlock below do not
// serve: these refill, flush and take counts other than 1.
void ReadBlockGeneral(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered);
void WriteBlockGeneral(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted);

// Places the next `requested` input bytes at the start of `buffer`; `delivered`
// is fewer only at the end of the input, 0 once nothing is left (each such request
// tries the file again). Raises ELzrw1Exception "Lzrw1/LZH : READ ERROR ON ..."
// when a read fails. Requests beyond IOBufferSize are served in two pieces.
// Inline, so that the decoder's one-byte requests cost no call when the decoder
// is built with the adapters (lzh::LZHUnpackWith).
inline void ReadBlock(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    // The decoder's one-byte request with a byte at hand: no refill, no copy call.
    if (requested == 1 && InBufferPos <= InBufferLen) {
        buffer[0] = InBuffer[InBufferPos - 1];
        ++InBufferPos;
        delivered = 1;
        return;
    }
    ReadBlockGeneral(buffer, requested, delivered);
}

// Takes `count` bytes (1 and up) whole and sets `accepted` to count; a count of 0
// writes out everything held and leaves `accepted` unset. Raises ELzrw1Exception
// "Lzrw1 : ERROR WRITING TO ..." when a write fails or stores fewer bytes. Counts
// beyond IOBufferSize are taken in two pieces.
inline void WriteBlock(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted) {
    // The decoder's one-byte call with room in the buffer: no flush, no copy call.
    if (count == 1 && OutBufferPos <= IOBufferSize) {
        OutBuffer[OutBufferPos - 1] = buffer[0];
        ++OutBufferPos;
        accepted = 1;
        return;
    }
    WriteBlockGeneral(buffer, count, accepted);
}

// WriteBlock's room for a run of `count` bytes: where they go in OutBuffer when
// they fit without writing it out, as `count` one-byte WriteBlock calls would
// place them, and then taken; null, and nothing taken, when they do not fit.
inline std::uint8_t* WriteSpace(std::uint16_t count) {
    if (OutBufferPos + count > IOBufferSize + 1) return nullptr;
    std::uint8_t* const at = OutBuffer + (OutBufferPos - 1);
    OutBufferPos = static_cast<std::uint16_t>(OutBufferPos + count);
    return at;
}

// Returns when a write stored what it was asked to; raises the write error otherwise.
void CheckWriteCount(std::int32_t written, std::int32_t requested);

}  // namespace compress
