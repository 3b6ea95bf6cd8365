/*
 * Signs copies of programs in a private folder, so that the source files stay as they are. Take
 * looks at the start of a source and hands it back unchanged unless it is an unsigned program;
 * otherwise SignCopy copies and signs it, and Take counts the result and describes the copy
 * instead. TryOn goes the same way without counting. The destructor removes the copies, so a path
 * from Take is of use only while the object lives.
 */
#include "release/signing_sources.h"

#include <vector>

#include "authenticode/signature_stream.h"
#include "release/named_signing.h"
#include "system/build_system.h"
#include "system/host_system.h"
#include "system/hzl_error.h"
#include "system/open_file.h"

namespace hzl {
namespace {

constexpr std::size_t BlockSize = 1 << 16;

void WriteAll(const OpenFile& file, const std::uint8_t* bytes, std::size_t count, const std::string& path) {
    while (count > 0) {
        // FileWrite takes a 32-bit count, so the bytes go out in runs of at most 65536: 150000
        // bytes become 65536, 65536 and 18928. A short write counts as an error and is not
        // continued.
        const std::int32_t run = count < BlockSize ? static_cast<std::int32_t>(count) : static_cast<std::int32_t>(BlockSize);
        if (platform::FileWrite(file.Handle(), bytes, run) != run) throw EHzlError(path + ": write error");
        bytes += run;
        count -= static_cast<std::size_t>(run);
    }
}

}  // namespace

SignedSources::SignedSources(const SigningOptions& options)
    : options_(options), folder_(CreatePrivateFolder("", "hzl-signing")) {}

SignedSources::~SignedSources() {
    // Goes backwards because a folder is recorded before the copy in it: the file has to go first,
    // and the folder holding them all goes last.
    for (auto path = created_.rbegin(); path != created_.rend(); ++path) RemovePath(*path);
    RemovePath(folder_);
}

// Enough of the start to know whether it is a program and signed.
std::vector<std::uint8_t> SignedSources::ReadHead(InputFile& input) {
    std::vector<std::uint8_t> head(static_cast<std::size_t>(HeaderWindowBytes));
    head.resize(input.Read(head.data(), head.size()));
    return head;
}

SourceFile SignedSources::Take(const SourceFile& source) {
    InputFile input = InputFile::Open(source.path);
    const std::vector<std::uint8_t> head = ReadHead(input);
    SignatureStream start;
    start.Feed(head.data(), head.size());
    // Signed programs and files that are not programs are both passed through, without a copy.
    if (start.FileKind() != SignatureStream::Kind::Unsigned) return source;
    std::string timeStamp;
    const std::string copy = SignCopy(source.path, input, head, timeStamp);
    signed_.Add(timeStamp);
    // Size and identity are taken from the copy after signing, since the signature changes the
    // file.
    return {copy, QueryFile(copy).sizeInBytes, FileIdentity(copy)};
}

// Shows by an exception whether the setup can sign at all. The copy stays until the destructor
// runs.
void SignedSources::TryOn(const std::string& program) {
    InputFile input = InputFile::Open(program);
    std::string unusedTimeStamp;
    SignCopy(program, input, ReadHead(input), unusedTimeStamp);
}

std::string SignedSources::SignCopy(const std::string& path, InputFile& input, const std::vector<std::uint8_t>& head,
                                    std::string& timeStamp) {
    // A folder of its own for each copy, as two sources may have the same name.
    const std::string copyFolder = CreatePrivateFolder(folder_, "copy-");
    // Recorded before the next step that can fail, so that the destructor also clears up after a
    // copy that was not finished or not signed.
    created_.push_back(copyFolder);
    const std::string copy = PathInFolder(copyFolder, FileNameOf(path));
    created_.push_back(copy);
    {
        const platform::FileHandle created = platform::FileCreateNew(copy);
        if (created <= 0) throw EHzlError(copy + ": cannot be created: " + LastSystemErrorText());
        OpenFile output = OpenFile::Adopt(created);
        // ReadHead has already taken these bytes from `input`, so they are written first and the
        // loop continues where it stopped.
        WriteAll(output, head.data(), head.size(), copy);
        std::vector<std::uint8_t> block(BlockSize);
        for (std::size_t count; (count = input.Read(block.data(), block.size())) > 0;)
            WriteAll(output, block.data(), count, copy);
    }
    try {
        timeStamp = SignPeFile(options_, copy);
    } catch (const EHzlError& failure) {
        // The inner message names the copy in the private folder, which tells the user little, so
        // the source's path is put in front.
        throw EHzlError("signing " + path + ": " + failure.Message());
    }
    return copy;
}

}  // namespace hzl
