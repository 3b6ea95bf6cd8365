#pragma once
// The install log, written into the install folder as the install goes on, so
// that it tells how far an install got even when it stopped part-way:
//
//   Vendra Setup install log
//   Product: Quorvel 1.0.0
//   Folder: C:\Users\Ann\AppData\Local\Vendra\Quorvel
//   expand Quorvel.ex_ (1704 bytes) -> Quorvel.exe (3755 bytes): OK
//   copy Readme.txt (2723 bytes) -> Readme.txt (2723 bytes): OK
//   expand Scan32.dl_ -> Scan32.dll: FAILED: <the failure's message>
//   Result: FAILED, 2 of 14 files installed
//
// One line per file, in the order of Setup.lst; lines end with CR LF.

#include <cstdint>
#include <string>

#include "install_plan.h"
#include "setup_files.h"

namespace setup {

std::string LogHeader(const InstallPlan& plan);
std::string StepDoneLine(const InstallStep& step, std::int64_t stagedBytes, std::int64_t installedBytes);
std::string StepFailedLine(const InstallStep& step, const std::string& message);
std::string ResultLine(bool succeeded, std::size_t filesInstalled, std::size_t filesListed);

class InstallLog {
public:
    // Creates (replaces) the log file.
    explicit InstallLog(const std::string& path) : file_(OpenFile::Created(path)) {}

    // Writes `lines`, each of which ends with a line feed, with CR LF line ends.
    void Write(const std::string& lines);
    void Close() { file_.Close(); }

private:
    OpenFile file_;
};

}  // namespace setup
