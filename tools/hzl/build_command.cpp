// hzl build: a pre-installer from the stub and a payload manifest, with no
// compiler. The manifest is read and checked with its sources, its table against
// the stub's place and the output before anything is written (exit 2, nothing
// written); then the packed rows are packed in parallel, the program is written
// beside its target with its table and a new resource section, finalised, and
// renamed into place (exit 1 when any of that fails, an existing output left as
// it was).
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
#include "release/build_cache.h"
#include "release/build_image.h"
#include "release/build_sources.h"
#include "release/build_stub.h"
#include "release/manifest.h"
#include "release/signing.h"
#include "release/signing_sources.h"
#include "system/build_system.h"
#include "system/host_system.h"
#include "system/hzl_error.h"
#include "system/staged_output.h"

namespace hzl {
namespace {

constexpr std::uint16_t PayloadLanguage = 1031;  // German (Germany), as the program asks for its rows
constexpr std::uint16_t IconLanguage = 1033;     // when the stub's version information states none
constexpr std::uint64_t MaxIconFileSize = 16u << 20;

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
    const std::string identity = FileIdentity(output);
    if (identity == FileIdentity(inputs.stubPath))
        throw Refusal{{"the output " + output + " is the stub " + inputs.stubPath}};
    if (identity == FileIdentity(inputs.manifestPath))
        throw Refusal{{"the output " + output + " is the manifest " + inputs.manifestPath}};
    if (!inputs.iconPath.empty() && identity == FileIdentity(inputs.iconPath))
        throw Refusal{{"the output " + output + " is the icon " + inputs.iconPath}};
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
// the build signs. Returns the summary's line about it.
std::string FinaliseImage(const std::string& stagedPath, const SigningOptions& signing, const SigningSetup& setup) {
    if (!signing.Signing()) return "signed: no";
    SignPeFile(signing, stagedPath);
    return SigningSummary(signing, setup);
}

SigningSetup CheckSigning(const SigningOptions& signing) {
    if (!signing.Requested()) return {};
    try {
        return CheckSigningSetup(signing);
    } catch (const ESigningRefused& refused) {
        throw Refusal{{refused.Message()}};
    }
}

// What --version and --icon change, checked before anything is written.
struct Customisation {
    bool setVersion = false;
    pe::VersionNumbers version{};
    bool setIcon = false;
    std::vector<std::uint8_t> iconFile;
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
        custom.setIcon = true;
        try {
            InputFile icon = InputFile::Open(options.iconPath);
            if (icon.Size() > MaxIconFileSize)
                throw EHzlError("larger than an icon file can be (" + std::to_string(MaxIconFileSize) + " bytes)");
            custom.iconFile.resize(static_cast<std::size_t>(icon.Size()));
            custom.iconFile.resize(icon.Read(custom.iconFile.data(), custom.iconFile.size()));
            pe::IconResourcesOf(custom.iconFile, 1);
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

// What the version information says of the product and the program file.
std::vector<pe::VersionString> ProductStrings(const Manifest& manifest, const std::string& outputPath) {
    return {{u"CompanyName", pe::Utf16(manifest.companyName, "the company name")},
            {u"ProductName", pe::Utf16(manifest.productName, "the product name")},
            {u"FileDescription", pe::Utf16(manifest.productName + " pre-installer", "the product name")},
            {u"OriginalFilename", pe::Utf16(FileNameOf(outputPath), "the output's file name")}};
}

// The stub's own resources but for a payload, with the product's version strings,
// the version set and the icon replaced as asked.
std::vector<ResourceData> StubResources(const Stub& stub, const Customisation& custom,
                                        const std::vector<pe::VersionString>& productStrings) {
    std::vector<ResourceData> kept;
    std::uint16_t iconLanguage = IconLanguage;
    for (const pe::PeResource& resource : stub.image.resources) {
        if (resource.type == pe::PayloadResourceType) continue;
        if (resource.type == pe::PayloadTableType && resource.name == pe::PayloadTableName) continue;
        if (custom.setIcon && (resource.type == pe::IconType || resource.type == pe::IconGroupType)) continue;
        std::vector<std::uint8_t> bytes = ResourceBytes(stub.image, resource);
        if (resource.type == pe::VersionResourceType) {
            iconLanguage = resource.language;
            bytes = pe::SetVersionStrings(bytes, productStrings);
            if (custom.setVersion) bytes = pe::SetVersion(bytes, custom.version);
        }
        kept.push_back(MemoryResource(resource.type, resource.name, resource.language, resource.codePage, std::move(bytes)));
    }
    if (custom.setIcon) {
        pe::IconResources icon = pe::IconResourcesOf(custom.iconFile, 1);
        for (std::size_t i = 0; i < icon.images.size(); ++i)
            kept.push_back(MemoryResource(pe::IconType, std::string(1, '#').append(std::to_string(i + 1)), iconLanguage, 0,
                                          std::move(icon.images[i])));
        kept.push_back(MemoryResource(pe::IconGroupType, "#1", iconLanguage, 0, std::move(icon.group)));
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
    // The manifest's checks made sure that the table fits the place.
    const std::vector<std::uint8_t> place = pe::EncodeTable(PlacedTableOf(manifest));
    CheckOutput(options.outputPath, inputs, manifest, options.overwrite);
    const SigningSetup signingSetup = CheckSigning(options.signing);
    const Customisation custom = ReadCustomisation(options, stub);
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
    const std::vector<PackedContainer> containers =
        store->Pack(packedSources, options.packLevel, options.jobs == 0 ? ProcessorCount() : options.jobs);

    std::vector<ResourceData> resources =
        StubResources(stub, custom, ProductStrings(manifest, options.outputPath));
    resources.push_back(PayloadTableResource(manifest));
    std::vector<SummaryRow> summary;
    for (std::size_t i = 0, packed = 0; i < sources.size(); ++i) {
        const ManifestRow& row = manifest.rows[i];
        const std::string file = row.packed ? containers[packed].path : sources[i].path;
        const std::uint64_t size = row.packed ? containers[packed++].size : sources[i].size;
        if (size > 0x7FFFFFFF) throw EHzlError(file + ": too large for a resource: " + std::to_string(size) + " bytes");
        resources.push_back({{pe::PayloadResourceType, pe::Windows1252UpperCase(row.resourceName), PayloadLanguage, 0,
                              static_cast<std::uint32_t>(size)},
                             {},
                             file});
        summary.push_back({row.resourceName, row.fileName, row.packed, sources[i].size, size});
    }

    StagedOutput staged(options.outputPath, options.overwrite);
    WriteImage(stub, place, resources, staged);
    staged.CloseFile();
    const std::string signedLine = FinaliseImage(staged.TemporaryPath(), options.signing, signingSetup);
    const std::uint64_t fileSize = QueryFile(staged.TemporaryPath()).sizeInBytes;
    staged.Commit();
    std::fputs(SummaryText(summary, options.outputPath, fileSize, signedLine).c_str(), stdout);
    return ExitSuccess;
}

}  // namespace

int RunBuild(const Options& options) {
    try {
        return Build(options);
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
