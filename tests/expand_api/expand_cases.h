#pragma once
// The failures of an expansion that a caller of hzl_expand_file can meet with
// real files, each with the message it must get back, for the test on Linux
// and for the one of hzl_expand.dll under Wine. "<in>" and "<out>" stand for
// the paths as the caller passed them. (Failures that only an injected fault can
// cause are the expansion's own tests, in tests/compress.)

#include <optional>
#include <string>

#include "containers.h"

namespace expand_api_test {

using compress_test::Bytes;

struct ExpandCase {
    const char* name;
    std::optional<Bytes> input;  // nothing: there is no input file
    const char* outputName;      // relative to the folder the inputs are in
    const char* message;
    bool outputKept;             // the file that stood at the output before is still there
};

inline const ExpandCase expandFailures[] = {
    {"InputMissing", std::nullopt, "out.bin", "Lzrw1 : Inputfile <in> not found !", true},
    {"OutputFolderMissing", compress_test::Container(1, compress_test::StreamOfA), "no-such-folder/out.bin",
     "Lzrw1 : Outputfile <out> can not be opened !", false},
    {"InputOfThreeBytes", Bytes{0x21, 0x48, 0x5A}, "out.bin", "Lzrw1 : ERROR READING FROM <in> !", false},
    {"SignatureWithoutSize", Bytes{0x21, 0x48, 0x5A, 0x4C, 0x01, 0x00}, "out.bin",
     "Lzrw1 : ERROR READING FROM <in> !", false},
    {"WrongSignature", Bytes{0x21, 0x48, 0x5A, 0x6C, 0x01, 0x00, 0x00, 0x00, 0xE6, 0x80}, "out.bin",
     "Lzrw1 : <in> : NOT A COMPRESSED FILE !", false},
    {"HeaderOnlyWithPositiveSize", compress_test::Container(5, {}), "out.bin",
     "LZH : Unexpected end of compressed data", false},
    {"LastMatchPassesSize", compress_test::Container(1, compress_test::StreamOfThreeSpaces), "out.bin",
     "LZH : Compressed data longer than its stated size", false},
};

// `message` with "<in>" and "<out>" replaced by the paths.
inline std::string WithPaths(std::string message, const std::string& in, const std::string& out) {
    for (const auto& [mark, path] : {std::pair<std::string, const std::string*>{"<in>", &in}, {"<out>", &out}}) {
        if (const auto at = message.find(mark); at != std::string::npos) message.replace(at, mark.size(), *path);
    }
    return message;
}

}  // namespace expand_api_test
