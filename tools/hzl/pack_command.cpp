// hzl pack: each file becomes a container (release/container_pack.h), with a
// progress line on a terminal for one that takes a while.

#include "commands.h"
#include "file_report.h"
#include "progress.h"
#include "release/container_pack.h"
#include "system/host_system.h"
#include "system/stop_request.h"

namespace hzl {
namespace {

void PackFile(const std::string& inputPath, const Options& options) {
    StartProgress("packing " + inputPath, QueryFile(inputPath).sizeInBytes);
    PackContainer(inputPath, options.outputPath, options.packLevel, options.overwrite, UpdateProgress,
                  options.expectedSha256);
    EndProgress();
}

}  // namespace

int RunPack(const Options& options) {
    CatchStopRequests();  // a stopped packing removes its partial output
    return ForEachFile(options.files, [&](const std::string& file) { PackFile(file, options); });
}

}  // namespace hzl
