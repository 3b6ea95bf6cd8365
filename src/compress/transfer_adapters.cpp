#include "compress/transfer_adapters.h"

#include <algorithm>
#include <cstring>

#include "compress/module_state.h"
#include "platform/file_io.h"
#include "runtime/crc32.h"

namespace compress {
namespace {

std::int32_t UnreadBytes() { return InBufferLen - InBufferPos + 1; }

// Keeps the unread bytes (fewer than a request needs) at the buffer's start and
// fills the rest from the file. Afterwards InBufferLen is 0 when the input has
// ended.
void RefillInBuffer() {
    const std::int32_t kept = InBufferPos > InBufferLen ? 0 : UnreadBytes();
    std::memmove(InBuffer, InBuffer + InBufferPos - 1, static_cast<std::size_t>(kept));
    const std::int32_t read = platform::FileRead(InHandle, InBuffer + kept, IOBufferSize - kept);
    InBufferLen = kept + read;
    if (read < 0) throw ELzrw1Exception("Lzrw1/LZH : READ ERROR ON " + InFileName + " !");
}

// Serves a request of 1 to IOBufferSize bytes.
std::uint16_t ReadFromBuffer(std::uint8_t* buffer, std::uint16_t requested) {
    if (InBufferPos > InBufferLen || InBufferPos + requested > InBufferLen + 1) {
        RefillInBuffer();
        if (InBufferLen == 0) return 0;  // end of input; the position stays, so the next request reads again
        InBufferPos = 1;
    }
    // Only valid bytes are copied; past the end of the input the request comes up short.
    const auto delivered = static_cast<std::uint16_t>(std::min<std::int32_t>(requested, UnreadBytes()));
    std::memcpy(buffer, InBuffer + InBufferPos - 1, delivered);
    InBufferPos = static_cast<std::uint16_t>(InBufferPos + requested);
    return delivered;
}

// Writes out the bytes held, from the start of OutBuffer.
void WriteHeldBytes() {
    const std::int32_t held = OutBufferPos - 1;
    CheckWriteCount(platform::FileWrite(OutHandle, OutBuffer, held), held);
    if (KeepWrittenDigest) WrittenDigest = rtl::Crc32(OutBuffer, static_cast<std::size_t>(held), WrittenDigest);
}

// Takes 1 to IOBufferSize bytes, writing out the buffer first when they do not fit.
void WriteToBuffer(const std::uint8_t* buffer, std::uint16_t count) {
    if (OutBufferPos > IOBufferSize || std::uint32_t{OutBufferPos} + count > IOBufferSize + 1u) {
        WriteHeldBytes();
        OutBufferPos = 1;
    }
    std::memcpy(OutBuffer + OutBufferPos - 1, buffer, count);
    OutBufferPos = static_cast<std::uint16_t>(OutBufferPos + count);
}

}  // namespace

void ReadBlockGeneral(std::uint8_t* buffer, std::uint16_t requested, std::uint16_t& delivered) {
    if (requested <= IOBufferSize) {
        delivered = ReadFromBuffer(buffer, requested);
        return;
    }
    delivered = ReadFromBuffer(buffer, IOBufferSize);
    if (delivered == IOBufferSize)
        delivered = static_cast<std::uint16_t>(delivered + ReadFromBuffer(buffer + IOBufferSize,
                                                                          static_cast<std::uint16_t>(requested - IOBufferSize)));
}

void WriteBlockGeneral(const std::uint8_t* buffer, std::uint16_t count, std::uint16_t& accepted) {
    if (count == 0) {
        WriteHeldBytes();  // the final flush: issued and checked even when nothing is held
        return;
    }
    const std::uint16_t firstPiece = std::min(count, IOBufferSize);
    WriteToBuffer(buffer, firstPiece);
    if (count > firstPiece) WriteToBuffer(buffer + firstPiece, static_cast<std::uint16_t>(count - firstPiece));
    accepted = count;
}

void CheckWriteCount(std::int32_t written, std::int32_t requested) {
    if (written != requested) throw ELzrw1Exception("Lzrw1 : ERROR WRITING TO " + OutFileName + " !");
}

}  // namespace compress
