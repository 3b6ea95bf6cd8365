// hzl manifest: checks a payload manifest with the parser `hzl build` uses (its
// sources too, with --payload-dir) and writes what a program built from source
// with its table compiles in (test programs): the bytes of the table's place
// (--table), with the digests of the rows' stored files (--stored), and the
// PAYLOADTABLE resource statement (--payload-table). With
// build's signing options it checks the signing setup as build does, so that a
// release script can refuse a faulty one before it builds anything. Names are
// written as the program's Windows-1252 bytes, octal escapes from 0x80 on. A
// file is rewritten only when its content changes, so that the build does not
// compile again for nothing.

#include <cstdio>

#include "commands.h"
#include "file_report.h"
#include "platform/file_io.h"
#include "pe/table_place.h"
#include "release/build_sources.h"
#include "release/build_stub.h"
#include "release/manifest.h"
#include "release/pre_installer.h"
#include "release/row_digests.h"
#include "release/signing.h"
#include "system/build_system.h"
#include "system/host_system.h"
#include "system/hzl_error.h"
#include "system/staged_output.h"

namespace hzl {
namespace {

// The bytes of a Windows-1252 name inside a C or resource-script string literal:
// printable ASCII as it is, other bytes as three octal digits (so that a digit
// after it cannot join the escape). The manifest refuses quotes and backslashes.
std::string Escaped(const std::string& ansi) {
    std::string text;
    for (const char c : ansi) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            text += c;
            continue;
        }
        text += '\\';
        text += static_cast<char>('0' + (byte >> 6));
        text += static_cast<char>('0' + (byte >> 3 & 7));
        text += static_cast<char>('0' + (byte & 7));
    }
    return text;
}

// The manifest's path as it may stand in a comment.
std::string CommentText(const std::string& path) {
    std::string text = path;
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return text;
}

// The manifest's table with the digests of the stored files in `storedDir`:
// each row's under its file name, as hzl extract writes them, and the Setup.exe
// that Setup.ex_ expands to.
pe::PlacedTable TableWithDigests(const Manifest& manifest, const std::string& storedDir) {
    pe::PlacedTable table = PlacedTableOf(manifest);
    const auto digestOf = [&](const std::string& fileName) {
        const std::string path = PathInFolder(storedDir, fileName);
        return FileDigest(path, QueryFile(path).sizeInBytes);
    };
    for (pe::PlacedRow& row : table.rows) row.digest = digestOf(SystemFileName(row.fileName));
    table.setupDigest = digestOf(SetupProgramName);
    return table;
}

// The place's bytes as the initialiser of its array, sixteen to a line.
std::string TableText(const Manifest& manifest, const std::string& storedDir) {
    std::string text = "// Generated from " + CommentText(manifest.path) + " and the files of " +
                       CommentText(storedDir) + "; edit the manifest, not this file.\n";
    const std::vector<std::uint8_t> place = pe::EncodeTable(TableWithDigests(manifest, storedDir));
    for (std::size_t i = 0; i < place.size(); ++i)
        text += std::to_string(place[i]) + (i % 16 == 15 ? ",\n" : ", ");
    return text;
}

// The language is that of the payload rows, German (Germany), 1031.
std::string PayloadTableText(const Manifest& manifest) {
    std::string text = "PAYLOADTABLE RCDATA\nLANGUAGE 0x07, 0x01\nBEGIN\n  \"HZL-PAYLOAD 1\\n\"";
    for (const ManifestRow& row : manifest.rows)
        text += ",\n  \"" + row.resourceName + "\\t" + Escaped(row.ansiFileName) + "\\t" +
                (row.packed ? "packed" : "plain") + "\\n\"";
    return text + "\nEND\n";
}

bool HasContent(const std::string& path, const std::string& content) {
    try {
        InputFile file = InputFile::Open(path);
        if (file.Size() != content.size()) return false;
        std::string existing(content.size() + 1, '\0');
        existing.resize(file.Read(existing.data(), existing.size()));
        return existing == content;
    } catch (const EHzlError&) {
        return false;
    }
}

void WriteIfChanged(const std::string& path, const std::string& content) {
    if (HasContent(path, content)) return;
    StagedOutput staged(path, true);
    const auto size = static_cast<std::int32_t>(content.size());
    if (platform::FileWrite(staged.Handle(), content.data(), size) != size)
        throw EHzlError("cannot write " + path + " (disk full or I/O error)");
    staged.Commit();
}

}  // namespace

int RunManifest(const Options& options) {
    Manifest manifest = ReadManifest(options.files[0]);
    if (!manifest.Refused() && !options.payloadDir.empty())
        CheckSources(manifest, PayloadFolder(options.files[0], options.payloadDir));
    if (manifest.Refused()) {
        for (const std::string& fault : manifest.faults) std::fprintf(stderr, "%s\n", fault.c_str());
        return ExitUsage;
    }
    if (options.checkStub) {
        try {
            LoadStub(DefaultStubPath());
        } catch (const EHzlError& refused) {
            std::fprintf(stderr, "the stub %s\n", refused.Message().c_str());
            return ExitUsage;
        }
    }
    if (options.signing.Requested()) {
        try {
            CheckSigningSetup(options.signing);
        } catch (const ESigningRefused& refused) {
            std::fprintf(stderr, "hzl: %s\n", refused.Message().c_str());
            return ExitUsage;
        }
    }
    try {
        if (!options.tablePath.empty()) WriteIfChanged(options.tablePath, TableText(manifest, options.storedDir));
        if (!options.payloadTablePath.empty()) WriteIfChanged(options.payloadTablePath, PayloadTableText(manifest));
    } catch (const rtl::Exception& failure) {
        ReportFailure(options.files[0], failure.Message());
        return ExitFileFailed;
    }
    return ExitSuccess;
}

}  // namespace hzl
