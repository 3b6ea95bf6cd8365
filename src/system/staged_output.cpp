#include "system/staged_output.h"

#include <utility>

#include "platform/file_io.h"
#include "system/hex_text.h"
#include "system/host_system.h"
#include "system/hzl_error.h"
#include "system/report_failure.h"

namespace hzl {
namespace {

// Draws for a fresh name this often before giving up: a clash is already
// next to impossible once, so a run of them means someone is in the way.
constexpr int CreateAttempts = 16;

void RefuseExisting(const std::string& outputPath) {
    throw EHzlError("output " + outputPath + " already exists; use -f to replace it");
}

std::string RandomName(const std::string& targetPath, RandomSource random) {
    std::uint8_t bytes[8];
    random(bytes, sizeof bytes);
    return targetPath + "." + LowerHex(bytes) + ".hzltmp";
}

// Creates the temporary file under a fresh random name; `path` gets the name.
OpenFile CreateTemporary(const std::string& targetPath, std::string& path, RandomSource random) {
    for (int attempt = 0; attempt < CreateAttempts; ++attempt) {
        path = RandomName(targetPath, random);
        const platform::FileHandle handle = platform::FileCreateNew(path);
        if (handle > 0) return OpenFile::Adopt(handle);
        if (!LastFailureWasExistingPath()) throw EHzlError("cannot create " + targetPath + ": " + LastSystemErrorText());
    }
    path.clear();
    throw EHzlError("cannot create " + targetPath + ": every temporary name tried beside it was taken");
}

}  // namespace

void CheckOutputTarget(const std::string& inputPath, const std::string& outputPath, bool overwrite) {
    const FileStatus output = QueryFile(outputPath);
    if (!output.exists) return;
    if (IsSameFile(inputPath, outputPath)) throw EHzlError("output " + outputPath + " is the input file itself");
    if (!output.regular) throw EHzlError("output " + outputPath + " is not a plain file");
    if (!overwrite) RefuseExisting(outputPath);
}

StagedOutput::StagedOutput(std::string targetPath, bool overwrite, RandomSource random)
    : targetPath_(std::move(targetPath)),
      file_(CreateTemporary(targetPath_, temporaryPath_, random)),
      overwrite_(overwrite) {}

StagedOutput::~StagedOutput() {
    file_.Close();
    if (committed_ || !QueryFile(temporaryPath_).exists) return;
    if (!platform::FileDelete(temporaryPath_))
        ReportFailure(temporaryPath_, "cannot remove this temporary file: " + LastSystemErrorText());
}

void StagedOutput::CloseFile() {
    if (file_.Handle() > 0) platform::FileFlush(file_.Handle());
    file_.Close();
}

void StagedOutput::Commit() {
    CloseFile();
    // Checked again: the target may have appeared while the work ran.
    if (!overwrite_ && QueryFile(targetPath_).exists) RefuseExisting(targetPath_);
    MoveIntoPlace(temporaryPath_, targetPath_);
    committed_ = true;
}

}  // namespace hzl
