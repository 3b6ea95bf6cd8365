// hzl extract: writes into a folder exactly what a pre-installer writes into
// its staging folder: each row's resource under the row's file name, in the
// table's order, then "Setup.exe" expanded from "Setup.ex_" through the same
// expansion module the program uses (the decoder's strict verdict decides).
//
// The table is hostile input: its file names were checked when it was read (no
// folder part, "..", drive, device name or forbidden character), so every file
// lands inside the folder. Before anything is written, every target is checked:
// an existing file is replaced only with -f, and never when it is the
// pre-installer itself. Each file is written beside its target and renamed into
// place when complete. When Setup.ex_ does not expand, the rows stay written, as
// the program leaves them, and the failure is reported.

#include <cstdio>

#include "commands.h"
#include "compress/expand.h"
#include "file_report.h"
#include "host_system.h"
#include "hzl_error.h"
#include "open_file.h"
#include "pe/text_encoding.h"
#include "pre_installer.h"
#include "staged_output.h"

namespace hzl {
namespace {

constexpr std::int32_t WriteBlockSize = 1 << 20;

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

void WriteRow(const std::string& target, std::span<const std::uint8_t> bytes, bool overwrite) {
    StagedOutput staged(target, overwrite);
    OpenFile output = OpenFile::ForWriting(staged.TemporaryPath());
    for (std::size_t done = 0; done < bytes.size();) {
        const std::size_t left = bytes.size() - done;
        const std::int32_t count = left < WriteBlockSize ? static_cast<std::int32_t>(left) : WriteBlockSize;
        if (platform::FileWrite(output.Handle(), bytes.data() + done, count) != count)
            throw EHzlError("cannot write " + target + " (disk full or I/O error)");
        done += static_cast<std::size_t>(count);
    }
    platform::FileFlush(output.Handle());
    output.Close();
    staged.Commit();
}

void ExpandSetup(const std::string& container, const std::string& target, bool overwrite) {
    StagedOutput staged(target, overwrite);
    compress::InFileName = container;
    compress::OutFileName = staged.TemporaryPath();
    compress::ExpandFileUnguarded();
    staged.Commit();
}

void ExtractFile(const std::string& path, const Options& options) {
    const PreInstaller preInstaller = LoadPreInstaller(path);
    const pe::PayloadEntry* setup = nullptr;
    for (const pe::PayloadEntry& entry : preInstaller.payload)
        if (IsSetupRow(entry.row)) setup = &entry;
    if (setup == nullptr)
        throw EHzlError(std::string("the payload table has no row ") + SetupContainerName +
                        ", so there is no setup program to expand");
    for (const pe::PayloadEntry& entry : preInstaller.payload)
        if (pe::Windows1252UpperCase(entry.row.fileName) == pe::Windows1252UpperCase(SetupProgramName))
            throw EHzlError("the payload table names " + SystemFileName(entry.row.fileName) + ", which " + SetupContainerName +
                            " expands to");

    const std::string folder = options.outputPath.empty() ? DefaultFolder(path) : options.outputPath;
    const auto targetOf = [&](const std::string& ansiName) { return PathInFolder(folder, SystemFileName(ansiName)); };
    PrepareFolder(folder);
    for (const pe::PayloadEntry& entry : preInstaller.payload)
        CheckOutputTarget(path, targetOf(entry.row.fileName), options.overwrite);
    CheckOutputTarget(path, targetOf(SetupProgramName), options.overwrite);

    for (const pe::PayloadEntry& entry : preInstaller.payload)
        WriteRow(targetOf(entry.row.fileName), entry.resource->bytes, options.overwrite);
    try {
        ExpandSetup(targetOf(setup->row.fileName), targetOf(SetupProgramName), options.overwrite);
    } catch (const rtl::Exception& failure) {
        throw EHzlError("the " + std::to_string(preInstaller.payload.size()) + " files of the payload are in " +
                        folder + ", but " + SetupProgramName + " could not be expanded from row " +
                        SystemFileName(setup->row.resourceName) + " (" + SystemFileName(setup->row.fileName) +
                        "): " + failure.Message());
    }
    std::printf("%s: %zu files and %s written to %s\n", path.c_str(), preInstaller.payload.size(), SetupProgramName,
                folder.c_str());
}

}  // namespace

int RunExtract(const Options& options) {
    return ForEachFile(options.files, [&](const std::string& file) { ExtractFile(file, options); });
}

}  // namespace hzl
