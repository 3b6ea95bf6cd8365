#pragma once
// An output that appears only when it is complete. The work writes a temporary
// file beside the target (same folder, so the final rename stays on one volume);
// Commit renames it into place, replacing an old output only then, and a link
// at the target is replaced, not followed. Without a Commit the temporary file
// is removed, so a failed run leaves the old output, if any, as it was and no
// partial file behind.
//
// The temporary file's name ends in a random suffix nobody can know beforehand,
// and it is created new, never through a link or over anything already there
// (a clash draws another name), so whatever someone planted beside the target
// receives nothing.

#include <cstddef>
#include <string>

#include "system/host_system.h"
#include "system/open_file.h"

namespace hzl {

// Refuses, with EHzlError, an output that is the input itself (whatever the
// spelling of the two paths), that is not a plain file, or that exists while
// `overwrite` is not set.
void CheckOutputTarget(const std::string& inputPath, const std::string& outputPath, bool overwrite);

// Where the random suffixes come from: the system's source, or a test's.
using RandomSource = void (*)(unsigned char* bytes, std::size_t count);

class StagedOutput {
public:
    // Creates the temporary file, drawing a new name from `random` for every
    // try; raises EHzlError naming the target and the system's reason when it
    // cannot.
    StagedOutput(std::string targetPath, bool overwrite, RandomSource random = FillRandom);
    StagedOutput(const StagedOutput&) = delete;
    StagedOutput& operator=(const StagedOutput&) = delete;
    ~StagedOutput();

    // The temporary file, open for writing until CloseFile or Commit.
    platform::FileHandle Handle() const { return file_.Handle(); }
    const std::string& TemporaryPath() const { return temporaryPath_; }
    // Flushes and closes the temporary file, for work that writes it by name.
    void CloseFile();

    // Moves the finished temporary file to the target.
    void Commit();

private:
    std::string targetPath_;
    std::string temporaryPath_;
    OpenFile file_;
    bool overwrite_;
    bool committed_ = false;
};

}  // namespace hzl
