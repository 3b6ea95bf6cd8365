#include "staged_output.h"

#include <utility>

#include "file_report.h"
#include "host_system.h"
#include "hzl_error.h"
#include "platform/file_io.h"

namespace hzl {
namespace {

void RefuseExisting(const std::string& outputPath) {
    throw EHzlError("output " + outputPath + " already exists; use -f to replace it");
}

}  // namespace

void CheckOutputTarget(const std::string& inputPath, const std::string& outputPath, bool overwrite) {
    const FileStatus output = QueryFile(outputPath);
    if (!output.exists) return;
    if (IsSameFile(inputPath, outputPath)) throw EHzlError("output " + outputPath + " is the input file itself");
    if (!output.regular) throw EHzlError("output " + outputPath + " is not a plain file");
    if (!overwrite) RefuseExisting(outputPath);
}

// The process id keeps two runs that write the same target apart.
StagedOutput::StagedOutput(std::string targetPath, bool overwrite)
    : targetPath_(std::move(targetPath)),
      temporaryPath_(targetPath_ + "." + std::to_string(CurrentProcessId()) + ".hzltmp"),
      overwrite_(overwrite) {}

StagedOutput::~StagedOutput() {
    if (committed_ || !QueryFile(temporaryPath_).exists) return;
    if (!platform::FileDelete(temporaryPath_))
        ReportFailure(temporaryPath_, "cannot remove this temporary file");
}

void StagedOutput::Commit() {
    // Checked again: the target may have appeared while the work ran.
    if (!overwrite_ && QueryFile(targetPath_).exists) RefuseExisting(targetPath_);
    MoveIntoPlace(temporaryPath_, targetPath_);
    committed_ = true;
}

}  // namespace hzl
