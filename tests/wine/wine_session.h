#pragma once
// One Wine session for a test binary: a WINEPREFIX of its own, created once with
// wineboot, a temporary folder of its own (the prefix's TEMP and TMP point at a
// test folder), a persistent wineserver, and an Xvfb display on which message
// boxes can be read (WINEDEBUG=+msgbox), photographed (xwd, ImageMagick) and
// answered (xdotool). Programs run one at a time; every wait is bounded.

#include <string>
#include <sys/types.h>

namespace wine_test {

struct ProgramResult {
    int exitCode = -1;  // -1: did not end within the wait
    std::string log;    // what Wine wrote to stdout and stderr
};

// A file's whole content ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

class WineSession {
public:
    // The first tool the session needs that is not installed ("" when none is).
    static std::string MissingTool();
    // `workFolder` holds the prefix, the temporary folder and the logs. Returns
    // an empty text on success, else what failed.
    std::string Start(const std::string& workFolder);
    void Stop();

    // The temporary folder as Unix and as Windows path (with trailing backslash).
    const std::string& TempFolder() const { return tempFolder_; }
    std::string WindowsTempFolder() const { return WindowsPath(tempFolder_) + "\\"; }
    // The prefix's local application data folder (where the sample setup installs).
    std::string LocalAppData() const;

    static std::string WindowsPath(const std::string& unixPath);

    // Starts `program` (a Windows path or Unix path) under Wine with WINEDEBUG=`debug`.
    pid_t Launch(const std::string& program, const std::string& arguments, const std::string& debug,
                 const std::string& logFile) const;
    ProgramResult WaitFor(pid_t process, const std::string& logFile, int seconds) const;

    // Waits (up to `seconds`) for a top-level window titled exactly `title`,
    // saves a screenshot of the display to `screenshotPng`, presses Return in the
    // window and waits for it to close. Returns false when no such window came.
    bool AnswerBox(const std::string& title, const std::string& screenshotPng, int seconds) const;
    bool WindowExists(const std::string& title) const;

private:
    void RunQuietly(const std::string& command) const;
    std::string Output(const std::string& command) const;  // for tools that start no wineserver
    std::string Environment() const;                           // for shell commands

    std::string prefix_;
    std::string tempFolder_;
    std::string display_;
    pid_t xvfb_ = -1;
};

}  // namespace wine_test
