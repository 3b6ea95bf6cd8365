#pragma once
// An output that appears only when it is complete. The work writes a temporary
// file beside the target (same folder, so the final rename stays on one volume);
// Commit renames it into place, replacing an old output only then. Without a
// Commit the temporary file is removed, so a failed run leaves the old output, if
// any, as it was and no partial file behind.

#include <string>

namespace hzl {

// Refuses, with EHzlError, an output that is the input itself (whatever the
// spelling of the two paths), that is not a plain file, or that exists while
// `overwrite` is not set.
void CheckOutputTarget(const std::string& inputPath, const std::string& outputPath, bool overwrite);

class StagedOutput {
public:
    StagedOutput(std::string targetPath, bool overwrite);
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;
    ~StagedOutput();

    const std::string& TemporaryPath() const { return temporaryPath_; }

    // Moves the finished, closed temporary file to the target.
    void Commit();

private:
    std::string targetPath_;
    std::string temporaryPath_;
    bool overwrite_;
    bool committed_ = false;
};

}  // namespace hzl
