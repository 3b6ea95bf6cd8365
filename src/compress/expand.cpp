#include "compress/expand.h"

#include <cstdint>
#include <exception>

#include "compress/container_format.h"
#include "compress/transfer_adapters.h"
#include "lzh/unpack_with.h"
#include "platform/file_io.h"
#include "runtime/memory.h"

namespace compress {
namespace {

std::uint8_t* ObtainTransferBuffer() {
    try {
        return static_cast<std::uint8_t*>(rtl::GetMem(IOBufferBlockSize));
    } catch (...) {
        // Whatever the allocation reported, the caller learns only that there was no memory.
        throw ELzrw1Exception("Lzrw1 : no memory for I/O Buffers !!");
    }
}

// Releasing a block is relied on for nothing: a block that cannot be given back
// leaves nothing for the expansion to undo, and the failure already being
// reported, if any, is the one that matters.
void ReleaseTransferBuffer(std::uint8_t*& buffer) noexcept {
    try {
        rtl::FreeMem(buffer);
    } catch (...) {
    }
    buffer = nullptr;
}

// Holds InBuffer and OutBuffer for one expansion; gives back InBuffer, then
// OutBuffer. A failed second allocation gives the first back before it is reported.
class TransferBuffers {
public:
    TransferBuffers() {
        InBuffer = ObtainTransferBuffer();
        try {
            OutBuffer = ObtainTransferBuffer();
        } catch (...) {
            ReleaseTransferBuffer(InBuffer);
            throw;
        }
    }
    ~TransferBuffers() {
        ReleaseTransferBuffer(InBuffer);
        ReleaseTransferBuffer(OutBuffer);
    }
    TransferBuffers(const TransferBuffers&) = delete;
    TransferBuffers& operator=(const TransferBuffers&) = delete;
};

void FlushAndCloseIfOpen(std::int32_t handle) {
    if (handle <= 0) return;
    platform::FileFlush(handle);
    platform::FileClose(handle);
}

// Flushes and closes whichever of InHandle and OutHandle is open, input first.
// The handles keep their values.
//
// The destructor must not throw: it runs while a failure of the expansion is
// unwinding, and a destructor is noexcept, so an exception from it would end the
// program. It cannot throw today because the platform's flush and close report
// nothing and raise nothing; a file layer whose flush or close may raise must be
// caught here, or the clean-up moved out of the destructor.
class OpenFiles {
public:
    OpenFiles() {
        InHandle = 0;
        OutHandle = 0;
    }
    ~OpenFiles() {
        FlushAndCloseIfOpen(InHandle);
        FlushAndCloseIfOpen(OutHandle);
    }
    OpenFiles(const OpenFiles&) = delete;
    OpenFiles& operator=(const OpenFiles&) = delete;
};

// A failed output is closed without a flush and deleted; the failure being
// reported matters more than a file that could not be deleted.
void RemoveOutput() {
    platform::FileClose(OutHandle);
    OutHandle = 0;
    static_cast<void>(platform::FileDelete(OutFileName));
}

// Reads a 4-byte header field straight from the input, not through ReadBlock.
std::uint32_t ReadHeaderField() {
    std::uint8_t field[4];
    CheckReadCount(platform::FileRead(InHandle, field, sizeof field), sizeof field);
    return HeaderFieldValue(field);
}

void CheckSignature() {
    if (ReadHeaderField() != LZHSignature)
        throw ELzrw1Exception("Lzrw1 : " + InFileName + " : NOT A COMPRESSED FILE !");
}

// The result -1 says that the expansion failed, LastFailureMessage why. When there
// is no memory left even for the message, the result still says it.
void KeepFailureMessage(const char* message) noexcept {
    try {
        LastFailureMessage = message;
    } catch (...) {
        LastFailureMessage.clear();
    }
}

}  // namespace

std::int32_t ExpandCompressedFile() {
    LastFailureMessage.clear();
    try {
        return ExpandFileUnguarded();
    } catch (const std::exception& failure) {
        KeepFailureMessage(failure.what());
        return -1;
    } catch (...) {
        KeepFailureMessage("Lzrw1 : expansion failed for an unknown reason !");
        return -1;
    }
}

std::int32_t ExpandFileUnguarded() {
    const TransferBuffers buffers;
    const OpenFiles files;

    InHandle = platform::FileOpenRead(InFileName);
    if (InHandle < 0) throw ELzrw1Exception("Lzrw1 : Inputfile " + InFileName + " not found !");
    OutHandle = platform::FileCreate(OutFileName);
    if (OutHandle < 0) throw ELzrw1Exception("Lzrw1 : Outputfile " + OutFileName + " can not be opened !");

    try {
        CheckSignature();
        ExpandLZHBody();
    } catch (...) {
        RemoveOutput();
        throw;
    }
    return 1;
}

void ExpandLZHBody() {
    const auto unpackedSize = static_cast<std::int32_t>(ReadHeaderField());

    InBufferPos = 1;
    InBufferLen = 0;
    OutBufferPos = 1;
    WrittenDigest = 0;
    lzh::LZHUnpackWith<ReadBlock, WriteBlock, WriteSpace>(unpackedSize);

    std::uint16_t unusedAccepted;  // the final flush leaves it unset
    WriteBlock(nullptr, 0, unusedAccepted);
}

void CheckReadCount(std::int32_t read, std::int32_t requested) {
    if (read != requested) throw ELzrw1Exception("Lzrw1 : ERROR READING FROM " + InFileName + " !");
}

}  // namespace compress
