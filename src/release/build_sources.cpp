#include "release/build_sources.h"

#include "pe/text_encoding.h"
#include "release/build_stub.h"
#include "system/build_system.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

bool IsSetupContainer(const ManifestRow& row) {
    return pe::Windows1252UpperCase(row.ansiFileName) == pe::Windows1252UpperCase("Setup.ex_");
}

}  // namespace

std::string PayloadFolder(const std::string& manifestPath, const std::string& payloadDir) {
    return payloadDir.empty() ? FolderOf(AbsolutePath(manifestPath)) : AbsolutePath(payloadDir);
}

std::vector<SourceFile> CheckSources(Manifest& manifest, const std::string& payloadFolder) {
    std::vector<SourceFile> sources;
    for (const ManifestRow& row : manifest.rows) {
        SourceFile source;
        source.path = IsAbsolutePath(row.source) ? row.source : payloadFolder + "/" + row.source;
        try {
            const InputFile file = InputFile::Open(source.path);
            source.size = file.Size();
            source.identity = file.Identity();
        } catch (const EHzlError& failure) {
            manifest.faults.push_back(RowPlace(manifest, row) + "the source " + source.path + ": " + failure.Message());
            sources.push_back(source);
            continue;
        }
        if (source.size > MaxSourceBytes)
            manifest.faults.push_back(RowPlace(manifest, row) + "the source " + source.path + " is too large: " +
                                      std::to_string(source.size) + " bytes; a row holds at most " +
                                      std::to_string(MaxSourceBytes));
        if (IsSetupContainer(row)) {
            const std::string fault = ProgramFault(source.path);
            if (!fault.empty())
                manifest.faults.push_back(RowPlace(manifest, row) + "the setup program's source " + source.path + " " +
                                          fault);
        }
        sources.push_back(source);
    }
    return sources;
}

}  // namespace hzl
