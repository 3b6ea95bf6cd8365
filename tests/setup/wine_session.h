#pragma once
// Running Windows programs under Wine for a test: a display of its own (Xvfb), a
// Wine prefix of its own, and message boxes read from Wine's +msgbox trace and
// answered with xdotool. Every wait is bounded; nothing is timed.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace setup_test {

struct ProgramRun {
    int exitCode;                          // -1 when the program did not end
    std::vector<std::string> boxTexts;     // in the order the boxes appeared
    std::string output;                    // Wine's output, for a failure's report
};

class WineSession {
public:
    // Why the session cannot run here (a missing tool), or nothing.
    static std::optional<std::string> MissingTool();

    // Starts Xvfb and creates the prefix if it does not exist yet.
    explicit WineSession(const std::string& prefix);
    ~WineSession();
    WineSession(const WineSession&) = delete;
    WineSession& operator=(const WineSession&) = delete;

    // The Unix path of the prefix's C: drive.
    std::string DriveC() const { return prefix_ + "/drive_c"; }

    // Runs `program` (a Unix path) with `workingFolder` as its working directory,
    // answers each box titled `boxTitle` with Enter (after a screenshot into
    // `screenshot`, when given) and waits for the program to end.
    ProgramRun Run(const std::string& program, const std::string& workingFolder, const std::string& boxTitle,
                   const std::string& screenshot = "");

private:
    std::string prefix_;
    std::string display_;
    pid_t xvfb_ = -1;
};

}  // namespace setup_test
