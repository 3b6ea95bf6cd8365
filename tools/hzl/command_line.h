#pragma once
// The command line: "hzl COMMAND [OPTION]... FILE...".
//
// Options may stand before, between or after the files; "--" ends them. Short
// options take their value attached ("-l9") or as the next argument ("-l 9").
// ParseCommandLine raises EUsageError for anything it cannot run, before any file
// is touched; --help and --version are answered without a command, and
// "hzl COMMAND -h" (or --help) with that command's help, whatever else is given.

#include <string>
#include <vector>

#include "lzh/pack.h"
#include "release/signing.h"
#include "runtime/exception.h"

namespace hzl {

// A command line the tool cannot run; it stops before any file is touched.
RTL_DECLARE_EXCEPTION(EUsageError);

inline constexpr unsigned MaxJobs = 64;  // -j: at most as many children as one wait can watch

enum class Command { Help, Version, Pack, Unpack, Test, Info, List, Extract, Build, Manifest };

struct Options {
    Command command = Command::Help;
    Command helpCommand = Command::Help;    // with Command::Help: whose help (Help: the overview)
    int packLevel = lzh::DefaultPackLevel;  // -l
    std::string outputPath;                 // -o; empty: the default output name (extract: folder)
    bool overwrite = false;                 // -f
    bool quiet = false;                     // -q: no progress line
    std::vector<std::string> files;
    std::string expectedSha256;      // --expect-sha256 (pack): what the bytes packed must hash to
    // build and manifest
    unsigned jobs = 0;               // -j; 0: one per processor
    std::string stubPath;            // --stub; empty: the stub shipped beside hzl
    std::string payloadDir;          // --payload-dir; empty: the manifest's folder
    std::string fileVersion;         // --version X.Y.Z.W; empty: the stub's
    std::string iconPath;            // --icon
    std::string cacheDir;            // --cache; empty: nothing is kept
    SigningOptions signing;          // build: how to sign (signing.h), nothing set: unsigned; manifest: checked
    std::string tablePath;           // --table (manifest)
    std::string storedDir;           // --stored (manifest): the rows' stored files, for the table's digests
    std::string payloadTablePath;    // --payload-table (manifest)
    bool checkStub = false;          // --check-stub (manifest): the stub build takes without --stub
};

Options ParseCommandLine(int argc, const char* const* argv);

}  // namespace hzl
