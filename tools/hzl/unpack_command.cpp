// hzl unpack: expands one container through the compress module, the same path
// the pre-installer takes, into a staged output; a failure is reported with the
// module's own message.

#include "commands.h"
#include "compress/expand.h"
#include "file_report.h"
#include "release/output_names.h"
#include "system/host_system.h"
#include "system/hzl_error.h"
#include "system/staged_output.h"

namespace hzl {
namespace {

void UnpackFile(const std::string& containerPath, const Options& options) {
    // The expansion reports a missing input itself; anything but a plain file
    // is refused here as by every other command.
    if (const FileStatus input = QueryFile(containerPath); input.exists && !input.regular)
        throw EHzlError("not a plain file");
    const std::string outputPath = options.outputPath.empty() ? UnpackedName(containerPath) : options.outputPath;
    CheckOutputTarget(containerPath, outputPath, options.overwrite);

    StagedOutput staged(outputPath, options.overwrite);
    staged.CloseFile();  // the expansion opens it by name
    compress::InFileName = containerPath;
    compress::OutFileName = staged.TemporaryPath();
    compress::ExpandFileUnguarded();
    staged.Commit();
}

}  // namespace

int RunUnpack(const Options& options) {
    return ForEachFile(options.files, [&](const std::string& file) { UnpackFile(file, options); });
}

}  // namespace hzl
