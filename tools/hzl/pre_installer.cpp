/*
 * Loads a program file whole into memory, parses it as a PE image and reads the payload table from
 * that image; small predicates classify files and rows. Errors from reading and parsing pass
 * through to the caller.
 */
#include "pre_installer.h"

#include "hzl_error.h"
#include "open_file.h"
#include "pe/text_encoding.h"

namespace hzl {
namespace {

// A PE32 file states its sizes in 32-bit fields, and no 32-bit program can map
// one of 2 GiB, so larger files are refused before any memory is taken.
constexpr std::uint64_t MaxProgramFileSize = 0x7FFFFFFF;
constexpr std::int32_t ReadBlockSize = 1 << 20;

std::vector<std::uint8_t> ReadWholeFile(const std::string& path) {
    OpenFile file = OpenFile::ForReading(path);
    if (file.SizeInBytes() > MaxProgramFileSize)
        throw EHzlError("too large for a 32-bit program file: " + std::to_string(file.SizeInBytes()) + " bytes");
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.SizeInBytes()));
    std::size_t done = 0;
    // A read may deliver less than asked, so each pass continues after the bytes already there.
    // 2.5 MiB takes at least three reads: 1, 1 and 0.5 MiB.
    while (done < bytes.size()) {
        const std::size_t left = bytes.size() - done;
        const std::int32_t count = platform::FileRead(
            file.Handle(), bytes.data() + done, left < ReadBlockSize ? static_cast<std::int32_t>(left) : ReadBlockSize);
        if (count < 0) throw EHzlError("read error");
        // Without this, a file that shrank after its size was taken would loop here forever.
        if (count == 0) throw EHzlError("became shorter while being read");
        done += static_cast<std::size_t>(count);
    }
    return bytes;
}

}  // namespace

bool IsProgramFile(const std::string& path) {
    OpenFile file = OpenFile::ForReading(path);
    std::uint8_t mark[2] = {};
    // A file shorter than two bytes is simply no program file, whereas one that cannot be opened
    // raises EHzlError.
    return platform::FileRead(file.Handle(), mark, 2) == 2 && mark[0] == 'M' && mark[1] == 'Z';
}

PreInstaller LoadPreInstaller(const std::string& path) {
    PreInstaller preInstaller{pe::ParsePeImage(ReadWholeFile(path)), {}};
    // Read from the image in its final place in the result, not from a temporary.
    preInstaller.payload = pe::ReadPayload(preInstaller.image);
    return preInstaller;
}

bool IsSetupRow(const pe::PayloadRow& row) {
    return pe::Windows1252UpperCase(row.fileName) == pe::Windows1252UpperCase(SetupContainerName);
}

// The setup row counts as a container even when the table marks it plain.
bool IsContainerRow(const pe::PayloadRow& row) { return row.packed || IsSetupRow(row); }

}  // namespace hzl
