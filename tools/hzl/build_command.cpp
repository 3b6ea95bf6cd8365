// hzl build: a pre-installer from the stub and a payload manifest, with no
// compiler. The manifest is read and checked with its sources, its table against
// the stub's place and the output before anything is written (exit 2, nothing
// written); then the packed rows are packed in parallel, the program is written
// beside its target with its table and a new resource section, finalised, and
// renamed into place (exit 1 when any of that fails, an existing output left as
// it was). SIGINT and SIGTERM (Ctrl-C on Windows) end it the same way: its
// children are ended, its work files removed, and exit 1 names what it was
// waiting for.
// With signing options the setup is checked with the rest (signing.h), the
// programs among the sources are signed before they are packed, and the
// written program is signed last, before it is renamed into place.

#include <cstdio>
#include <memory>
#include <optional>

#include "build_summary.h"
#include "commands.h"
#include "file_report.h"
#include "pe/icon_resources.h"
#include "pe/payload_table.h"
#include "pe/pe_error.h"
#include "pe/table_place.h"
#include "pe/text_encoding.h"
#include "pe/version_info.h"
#include "pe/version_writer.h"
#include "progress.h"
#include "release/build_cache.h"
#include "release/build_image.h"
#include "release/build_sources.h"
#include "release/build_stub.h"
#include "release/manifest.h"
#include "release/named_signing.h"
#include "release/pre_installer.h"
#include "release/row_digests.h"
#include "release/signing.h"
#include "release/signing_sources.h"
#include "release/signing_trial.h"
#include "system/build_system.h"
#include "system/host_system.h"
#include "system/hzl_error.h"
#include "system/staged_output.h"
#include "system/stop_request.h"

namespace hzl {
namespace {

constexpr std::uint16_t PayloadLanguage = 1031;  // German (Germany), as the program asks for its rows
constexpr std::uint16_t IconLanguage = 1033;     // when the stub's version information states none
constexpr std::uint64_t MaxIconFileSize = 16u << 20;
constexpr std::uint16_t FirstIconNumber = 1;     // the icon's images are RT_ICON #1, #2, ...

// A build that may not start: every reason is printed, nothing is written.
struct Refusal {
    std::vector<std::string> reasons;
};

void RefuseIf(const std::vector<std::string>& reasons) {
    if (!reasons.empty()) throw Refusal{reasons};
}

// What a build reads, so that the output can be none of them.
struct Inputs {
    std::string manifestPath;
    std::string stubPath;
    std::string iconPath;
    std::vector<SourceFile> sources;
};

void CheckOutput(const std::string& output, const Inputs& inputs, const Manifest& manifest, bool overwrite) {
    const FileStatus folder = QueryFile(FolderOf(AbsolutePath(output)));
    if (!folder.folder) throw Refusal{{"the folder of the output " + output + " does not exist"}};
    const FileStatus status = QueryFile(output);
    if (!status.exists) return;
    if (status.folder) throw Refusal{{"the output " + output + " is a folder; name the program file to write"}};
    if (IsSameFile(output, inputs.stubPath))
        throw Refusal{{"the output " + output + " is the stub " + inputs.stubPath}};
    if (IsSameFile(output, inputs.manifestPath))
        throw Refusal{{"the output " + output + " is the manifest " + inputs.manifestPath}};
    if (!inputs.iconPath.empty() && IsSameFile(output, inputs.iconPath))
        throw Refusal{{"the output " + output + " is the icon " + inputs.iconPath}};
    // A source's identity is the one its opened handle gave (CheckSources), so
    // the output's is queried to compare with it rather than the source's path.
    const std::string identity = FileIdentity(output);
    for (std::size_t i = 0; i < inputs.sources.size(); ++i)
        if (identity == inputs.sources[i].identity)
            throw Refusal{{RowPlace(manifest, manifest.rows[i]) + "the output " + output + " is this row's source " +
                           inputs.sources[i].path}};
    if (!status.regular) throw Refusal{{"the output " + output + " is not a plain file"}};
    if (!overwrite) throw Refusal{{"the output " + output + " already exists; use -f to replace it"}};
}

// The sources made ready before they are packed or embedded: the programs
// among them signed when the build signs; returns the files to take for each row.
std::vector<SourceFile> PrepareInnerSources(std::vector<SourceFile> sources, SignedSources* signedSources) {
    if (signedSources != nullptr)
        for (SourceFile& source : sources) source = signedSources->Take(source);
    return sources;
}

// The written program made final before it is renamed into place: signed when
// the build signs, under the output's name. Returns the summary's line about it,
// from what the signed files carry (`signedSources`: the programs inside).
std::string FinaliseImage(const std::string& stagedPath, const std::string& outputPath, const SigningOptions& signing,
                          const SigningSetup& setup, const SignedSources* signedSources) {
    if (!signing.Signing()) return "signed: no";
    SignedFiles files = signedSources->Signed();
    files.Add(SignPeFileAs(signing, stagedPath, FileNameOf(outputPath)));
    return SigningSummary(signing, setup, files);
}

// The signing setup checked, a token's by a trial signing of the stub.
SigningSetup CheckSigning(const SigningOptions& signing, const std::string& stubPath) {
    if (!signing.Requested()) return {};
    try {
        const SigningSetup setup = CheckSigningSetup(signing);
        TryTokenSigning(signing, stubPath);
        return setup;
    } catch (const ESigningRefused& refused) {
        throw Refusal{{refused.Message()}};
    }
}

// What --version and --icon change, checked before anything is written.
struct Customisation {
    bool setVersion = false;
    pe::VersionNumbers version{};
    std::optional<pe::IconResources> icon;  // parsed from the file once, when it replaces the stub's
};

Customisation ReadCustomisation(const Options& options, const Stub& stub) {
    Customisation custom;
    if (!options.fileVersion.empty()) {
        custom.setVersion = true;
        if (!pe::ParseVersionNumbers(options.fileVersion, custom.version))
            throw Refusal{{"--version " + options.fileVersion + ": not X.Y.Z.W, four numbers from 0 to 65535"}};
        if (pe::FindResource(stub.image, pe::VersionResourceType, "#1") == nullptr)
            throw Refusal{{"--version: the stub " + stub.path + " has no version information to set"}};
    }
    if (!options.iconPath.empty()) {
        try {
            InputFile icon = InputFile::Open(options.iconPath);
            if (icon.Size() > MaxIconFileSize)
                throw EHzlError("larger than an icon file can be (" + std::to_string(MaxIconFileSize) + " bytes)");
            std::vector<std::uint8_t> iconFile(static_cast<std::size_t>(icon.Size()));
            iconFile.resize(icon.Read(iconFile.data(), iconFile.size()));
            custom.icon = pe::IconResourcesOf(iconFile, FirstIconNumber);
        } catch (const rtl::Exception& failure) {
            throw Refusal{{"--icon " + options.iconPath + ": " + failure.Message()}};
        }
    }
    return custom;
}

ResourceData MemoryResource(const std::string& type, const std::string& name, std::uint16_t language,
                            std::uint32_t codePage, std::vector<std::uint8_t> bytes) {
    const auto size = static_cast<std::uint32_t>(bytes.size());
    return {{type, name, language, codePage, size}, std::move(bytes), ""};
}

// The same rows as the tools read them, in the PAYLOADTABLE resource.
ResourceData PayloadTableResource(const Manifest& manifest) {
    return MemoryResource(pe::PayloadTableType, pe::PayloadTableName, PayloadLanguage, 0,
                          pe::PayloadTableText(PayloadRowsOf(manifest)));
}

// The digest of the Setup.exe that the program expands from `container`: its
// source's, once the container is found to expand to exactly that, so that
// neither a faulty container nor a source changed since it was packed reaches
// a product.
std::uint32_t SetupProgramDigest(const Manifest& manifest, const ManifestRow& row, const SourceFile& source,
                                 const std::string& container) {
    std::uint32_t expanded = 0;
    try {
        expanded = ExpandedDigest(container);
    } catch (const rtl::Exception& failure) {
        throw EHzlError(RowPlace(manifest, row) + container + " does not expand: " + failure.Message());
    }
    if (expanded != FileDigest(source.path, source.size))
        throw EHzlError(RowPlace(manifest, row) + container + " does not expand to its source " + source.path);
    return expanded;
}

// UTF-8 text as the UTF-16 of a version string; EHzlError "`what` is not UTF-8
// text" for bytes that are not.
std::u16string VersionText(const std::string& text, const std::string& what) {
    std::optional<std::u16string> units = pe::Utf8ToUtf16(text);
    if (!units) throw EHzlError(what + " is not UTF-8 text");
    return *units;
}

// What the version information says of the product and the program file.
std::vector<pe::VersionString> ProductStrings(const Manifest& manifest, const std::string& outputPath) {
    return {{u"CompanyName", VersionText(manifest.companyName, "the company name")},
            {u"ProductName", VersionText(manifest.productName, "the product name")},
            {u"FileDescription", VersionText(manifest.productName + " pre-installer", "the product name")},
            {u"OriginalFilename", VersionText(FileNameOf(outputPath), "the output's file name")}};
}

// The stub's own resources but for a payload, with the product's version strings,
// the version set and the icon replaced as asked.
std::vector<ResourceData> StubResources(const Stub& stub, Customisation custom,
                                        const std::vector<pe::VersionString>& productStrings) {
    std::vector<ResourceData> kept;
    std::uint16_t iconLanguage = IconLanguage;
    for (const pe::PeResource& resource : stub.image.resources) {
        if (resource.type == pe::PayloadResourceType) continue;
        if (resource.type == pe::PayloadTableType && resource.name == pe::PayloadTableName) continue;
        if (custom.icon && (resource.type == pe::IconType || resource.type == pe::IconGroupType)) continue;
        std::vector<std::uint8_t> bytes = ResourceBytes(stub.image, resource);
        if (resource.type == pe::VersionResourceType) {
            iconLanguage = resource.language;
            bytes = pe::SetVersionStrings(bytes, productStrings);
            if (custom.setVersion) bytes = pe::SetVersion(bytes, custom.version);
        }
        kept.push_back(MemoryResource(resource.type, resource.name, resource.language, resource.codePage, std::move(bytes)));
    }
    if (custom.icon) {
        for (std::size_t i = 0; i < custom.icon->images.size(); ++i)
            kept.push_back(MemoryResource(pe::IconType, std::string(1, '#').append(std::to_string(FirstIconNumber + i)),
                                          iconLanguage, 0, std::move(custom.icon->images[i])));
        kept.push_back(MemoryResource(pe::IconGroupType, "#1", iconLanguage, 0, std::move(custom.icon->group)));
    }
    return kept;
}

int Build(const Options& options) {
    Manifest manifest = ReadManifest(options.files[0]);
    RefuseIf(manifest.faults);
    Inputs inputs{options.files[0], options.stubPath.empty() ? DefaultStubPath() : options.stubPath, options.iconPath,
                  {}};
    inputs.sources = CheckSources(manifest, PayloadFolder(options.files[0], options.payloadDir));
    RefuseIf(manifest.faults);
    Stub stub;
    try {
        stub = LoadStub(inputs.stubPath);
    } catch (const EHzlError& failure) {
        throw Refusal{{"the stub " + failure.Message()}};
    }
    // The manifest's checks made sure that the table fits the place; its digests
    // are filled in once the bytes to embed are known.
    pe::PlacedTable table = PlacedTableOf(manifest);
    CheckOutput(options.outputPath, inputs, manifest, options.overwrite);
    const SigningSetup signingSetup = CheckSigning(options.signing, inputs.stubPath);
    Customisation custom = ReadCustomisation(options, stub);
    std::unique_ptr<ContainerStore> store;
    try {
        store = std::make_unique<ContainerStore>(options.cacheDir);
    } catch (const EHzlError& failure) {
        throw Refusal{{(options.cacheDir.empty() ? "" : "--cache " + options.cacheDir + ": ") + failure.Message()}};
    }

    std::optional<SignedSources> signedSources;
    if (options.signing.Signing()) signedSources.emplace(options.signing);
    const std::vector<SourceFile> sources =
        PrepareInnerSources(inputs.sources, signedSources ? &*signedSources : nullptr);
    std::vector<SourceFile> packedSources;
    for (std::size_t i = 0; i < sources.size(); ++i)
        if (manifest.rows[i].packed) packedSources.push_back(sources[i]);
    StartProgress("packing", 0);
    const std::vector<PackedContainer> containers =
        store->Pack(packedSources, options.packLevel, options.jobs == 0 ? ProcessorCount() : options.jobs,
                    [](const std::string& source, std::uint64_t doneBytes, std::uint64_t totalBytes) {
                        ShowProgress("packing " + source, doneBytes, totalBytes);
                    });
    EndProgress();

    std::vector<ResourceData> resources =
        StubResources(stub, std::move(custom), ProductStrings(manifest, options.outputPath));
    resources.push_back(PayloadTableResource(manifest));
    std::vector<SummaryRow> summary;
    for (std::size_t i = 0, packed = 0; i < sources.size(); ++i) {
        const ManifestRow& row = manifest.rows[i];
        const std::string file = row.packed ? containers[packed].path : sources[i].path;
        const std::uint64_t size = row.packed ? containers[packed++].size : sources[i].size;
        if (size > 0x7FFFFFFF) throw EHzlError(file + ": too large for a resource: " + std::to_string(size) + " bytes");
        table.rows[i].digest = FileDigest(file, size);
        if (IsSetupRow({row.resourceName, row.ansiFileName, row.packed}))
            table.setupDigest = SetupProgramDigest(manifest, row, sources[i], file);
        resources.push_back({{pe::PayloadResourceType, pe::Windows1252UpperCase(row.resourceName), PayloadLanguage, 0,
                              static_cast<std::uint32_t>(size)},
                             {},
                             file,
                             table.rows[i].digest});
        summary.push_back({row.resourceName, row.fileName, row.packed, sources[i].size, size});
    }

    StagedOutput staged(options.outputPath, options.overwrite);
    WriteImage(stub, pe::EncodeTable(table), resources, staged);
    staged.CloseFile();
    const std::string signedLine = FinaliseImage(staged.TemporaryPath(), options.outputPath, options.signing,
                                                 signingSetup, signedSources ? &*signedSources : nullptr);
    const std::uint64_t fileSize = QueryFile(staged.TemporaryPath()).sizeInBytes;
    CheckStopRequest("writing " + options.outputPath);
    staged.Commit();
    const SummaryFile stubFile{stub.path, QueryFile(stub.path).sizeInBytes};
    std::fputs(SummaryText(summary, stubFile, {options.outputPath, fileSize}, signedLine).c_str(), stdout);
    return ExitSuccess;
}

}  // namespace

int RunBuild(const Options& options) {
    // A stop request unwinds the build: its children are ended, and its work
    // folders and partial outputs go with the objects that own them.
    CatchStopRequests();
    try {
        return Build(options);
    } catch (const EStopped& stopped) {
        std::fprintf(stderr, "hzl: build stopped: %s; %s was not written\n", stopped.Message().c_str(),
                     options.outputPath.c_str());
    } catch (const Refusal& refusal) {
        for (const std::string& reason : refusal.reasons) std::fprintf(stderr, "hzl: %s\n", reason.c_str());
        std::fprintf(stderr, "hzl: nothing was written\n");
        return ExitUsage;
    } catch (const rtl::Exception& failure) {
        std::fprintf(stderr, "hzl: build failed: %s\n", failure.Message().c_str());
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "hzl: build failed: out of memory\n");
    }
    return ExitFileFailed;
}

}  // namespace hzl
