// hzl extract: writes into a folder exactly what a pre-installer writes into
// its staging folder: each row's resource under the row's file name, in the
// table's order, then "Setup.exe" expanded from "Setup.ex_" through the same
// expansion module the program uses (the decoder's strict verdict decides).
//
// The table is hostile input: its file names were checked when it was read (no
// folder part, "..", drive, device name or forbidden character), so every file
// lands inside the folder. Before anything is written, every target is checked:
// an existing file is replaced only with -f, and never when it is the
// pre-installer itself, and every row's stored bytes must match the digest the
// program's table records. Each file is written beside its target and renamed
// into place when complete. When Setup.ex_ does not expand, or not to the
// Setup.exe the table records, the rows stay written, as the program leaves
// them, no Setup.exe is written, and the failure is reported.

#include <cstdio>

#include "commands.h"
#include "compress/expand.h"
#include "file_report.h"
#include "platform/file_io.h"
#include "release/pre_installer.h"
#include "release/row_digests.h"
#include "system/host_system.h"
#include "system/hzl_error.h"
#include "system/staged_output.h"

namespace hzl {
namespace {

// Without -o: the pre-installer's path without its extension, and ".extracted"
// ("dist/preinstall.exe" -> "dist/preinstall.extracted").
std::string DefaultFolder(const std::string& path) {
    std::size_t base = path.size();
    while (base > 0 && !IsPathSeparator(path[base - 1])) --base;
    const std::size_t dot = path.rfind('.');
    const bool hasExtension = dot != std::string::npos && dot > base;
    return (hasExtension ? path.substr(0, dot) : path) + ".extracted";
}

void PrepareFolder(const std::string& folder) {
    const FileStatus status = QueryFile(folder);
    if (!status.exists) return CreateFolder(folder);
    if (!status.folder) throw EHzlError("output " + folder + " is not a folder");
}

// Streams the resource from the pre-installer into the row's file.
void WriteRow(const pe::PeImage& image, const pe::PeResource& resource, const std::string& target, bool overwrite) {
    StagedOutput staged(target, overwrite);
    pe::StreamBytes(image, resource.fileOffset, resource.size, [&](std::span<const std::uint8_t> chunk) {
        const auto count = static_cast<std::int32_t>(chunk.size());
        if (platform::FileWrite(staged.Handle(), chunk.data(), count) != count)
            throw EHzlError("cannot write " + target + " (disk full or I/O error)");
    });
    staged.Commit();
}

// Setup.exe takes its place only when it is the one the program's table records.
void ExpandSetup(const PreInstaller& preInstaller, const std::string& container, const std::string& target,
                 bool overwrite) {
    StagedOutput staged(target, overwrite);
    staged.CloseFile();  // the expansion opens it by name
    compress::InFileName = container;
    compress::OutFileName = staged.TemporaryPath();
    compress::KeepWrittenDigest = true;
    compress::ExpandFileUnguarded();
    if (const std::string fault = SetupProgramFault(preInstaller, compress::WrittenDigest); !fault.empty())
        throw EHzlError(fault);
    staged.Commit();
}

void ExtractFile(const std::string& path, const Options& options) {
    const PreInstaller preInstaller = LoadPreInstaller(path);
    const pe::PayloadEntry* setup = preInstaller.setup;

    const std::string folder = options.outputPath.empty() ? DefaultFolder(path) : options.outputPath;
    const auto targetOf = [&](const std::string& ansiName) { return PathInFolder(folder, SystemFileName(ansiName)); };
    CheckStoredBytes(preInstaller, path);
    PrepareFolder(folder);
    for (const pe::PayloadEntry& entry : preInstaller.payload)
        CheckOutputTarget(path, targetOf(entry.row.fileName), options.overwrite);
    CheckOutputTarget(path, targetOf(SetupProgramName), options.overwrite);

    for (const pe::PayloadEntry& entry : preInstaller.payload)
        WriteRow(preInstaller.image, *entry.resource, targetOf(entry.row.fileName), options.overwrite);
    try {
        ExpandSetup(preInstaller, targetOf(setup->row.fileName), targetOf(SetupProgramName), options.overwrite);
    } catch (const rtl::Exception& failure) {
        throw EHzlError("the " + std::to_string(preInstaller.payload.size()) + " files of the payload are in " +
                        folder + ", but " + SetupProgramName + " could not be expanded from " +
                        RowName(setup->row) + ": " + failure.Message());
    }
    std::printf("%s: %zu files and %s written to %s\n", path.c_str(), preInstaller.payload.size(), SetupProgramName,
                folder.c_str());
}

}  // namespace

int RunExtract(const Options& options) {
    return ForEachFile(options.files, [&](const std::string& file) { ExtractFile(file, options); });
}

}  // namespace hzl
