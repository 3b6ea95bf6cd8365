#pragma once
// One Wine session for a test binary: a WINEPREFIX of its own, created once with
// wineboot, a temporary folder of its own (the prefix's TEMP and TMP point at a
// test folder), a persistent wineserver, and an Xvfb display on which message
// boxes can be read (WINEDEBUG=+msgbox), photographed (xwd, ImageMagick) and
// answered (xdotool). Programs run one at a time; every wait is bounded.
//
// Calling sequence: MissingTool, Start, any number of runs, Stop (also run by the
// destructor, so that a failed test leaves no Xvfb or wineserver behind).

#include <string>
#include <sys/types.h>
#include <vector>

namespace wine_test {

struct ProgramResult {
    int exitCode = -1;                  // -1: did not end within the wait
    std::string log;                    // what Wine wrote to stdout and stderr
    std::vector<std::string> boxTexts;  // the message boxes in the log, in the order they appeared
};

// A file's whole content ("" when it cannot be read).
std::string ReadWholeFile(const std::string& path);

// `text` with its carriage returns dropped: Windows programs end their lines on a
// console stream with "\r\n" where Linux writes "\n".
std::string WithoutCarriageReturns(std::string text);

// The texts of the message boxes in a +msgbox trace: L"..." after MSGBOX_OnInit,
// with Wine's escapes for line feeds, backslashes and quotes undone, and those
// of other characters (a backslash and four hex digits) turned into UTF-8.
std::vector<std::string> BoxTexts(const std::string& trace);

class WineSession {
public:
    WineSession() = default;
    ~WineSession() { Stop(); }
    WineSession(const WineSession&) = delete;
    WineSession& operator=(const WineSession&) = delete;

    // The first tool the session needs that is not installed ("" when none is).
    static std::string MissingTool();
    // The first of `windowsBuildFiles` (the programs a test runs) that is not
    // there, said as a missing Windows build; else MissingTool().
    static std::string MissingBuildOrTool(const std::vector<std::string>& windowsBuildFiles);
    // `workFolder` holds the prefix, the temporary folder and the logs. Returns
    // an empty text on success, else what failed.
    std::string Start(const std::string& workFolder);
    // Ends the prefix's wineserver (with every Wine process in it) and Xvfb.
    void Stop();

    const std::string& Prefix() const { return prefix_; }
    std::string DriveC() const { return prefix_ + "/drive_c"; }
    // The temporary folder as Unix and as Windows path (with trailing backslash).
    const std::string& TempFolder() const { return tempFolder_; }
    std::string WindowsTempFolder() const { return WindowsPath(tempFolder_) + "\\"; }
    // Points the prefix's TEMP and TMP at `unixFolder` for the programs started
    // from now on (a folder whose name is UTF-8 gets that name under Wine).
    void UseTempFolder(const std::string& unixFolder);
    // Sets TEMP and TMP to a Windows path that has no Unix folder (a network share);
    // TempFolder() stays as it was.
    void SetTempVariables(const std::string& windowsPath) const;
    // The Unix locale of the Wine programs started from now on; Wine takes its ANSI
    // code page from it (kSessionLocale: Windows-1252; ja_JP.UTF-8: 932). Unix file
    // names stay UTF-8 in any UTF-8 locale.
    static constexpr const char* kSessionLocale = "C.UTF-8";
    void UseLocale(const std::string& locale) { locale_ = locale; }
    // Whether the system has `locale` (as `locale -a` lists it, e.g. "ja_JP.utf8").
    static bool LocaleInstalled(const std::string& locale);

    // The prefix's local application data folder (where the sample setup installs).
    std::string LocalAppData() const;

    static std::string WindowsPath(const std::string& unixPath);

    // Starts `program` (a Windows path or Unix path) under Wine with WINEDEBUG=`debug`,
    // in `workingFolder` when one is given, else in this process's working folder.
    pid_t Launch(const std::string& program, const std::string& arguments, const std::string& debug,
                 const std::string& logFile, const std::string& workingFolder = "") const;
    ProgramResult WaitFor(pid_t process, const std::string& logFile, int seconds) const;

    // Runs `program` in `workingFolder` to its end (at most `seconds`), answering
    // every box titled `boxTitle` as it appears (after a screenshot into
    // `screenshotPng`, when one is given); the result holds the boxes' texts.
    ProgramResult RunAnsweringBoxes(const std::string& program, const std::string& workingFolder,
                                    const std::string& boxTitle, const std::string& screenshotPng,
                                    int seconds) const;

    // Waits (up to `seconds`) for a top-level window titled exactly `title`,
    // saves a screenshot of the display to `screenshotPng` (when given), presses
    // Return in the window and waits for it to close. Returns false when no such
    // window came or it did not close.
    bool AnswerBox(const std::string& title, const std::string& screenshotPng, int seconds) const;
    bool WindowExists(const std::string& title) const;
    // Waits (up to `seconds`) for a window titled exactly `title`.
    bool WaitForWindow(const std::string& title, int seconds) const;
    // The whole text of the box titled `title`, as UTF-8, read from its window by
    // `boxTextProgram` (the test program box_text.exe), since Wine's +msgbox trace
    // cuts a text after about 300 characters; "" when no such box shows within
    // `seconds`. The box stays open.
    std::string BoxText(const std::string& boxTextProgram, const std::string& title, int seconds) const;

    // Sets a value in the prefix's registry (`wine reg add`), e.g. key
    // "HKCU\\Environment", type "REG_SZ". Returns false when reg failed.
    bool SetRegistryValue(const std::string& key, const std::string& name, const std::string& type,
                          const std::string& data) const;

    // Launch, with the size of every file the program writes limited to
    // `kibibytes` (RLIMIT_FSIZE, as `ulimit -f` sets it) and SIGXFSZ ignored, so
    // that a write past the limit fails (as on a full disk) instead of ending
    // the program. Works for any user, root included. The wineserver is started
    // first when none runs, so that it never inherits the limit; the test's own
    // process is not limited.
    pid_t LaunchWithFileSizeLimit(const std::string& program, const std::string& debug, const std::string& logFile,
                                  unsigned kibibytes) const;

private:
    // Launch, with the file-size limit when `fileSizeLimitKiB` is not 0.
    pid_t LaunchLimited(const std::string& program, const std::string& arguments, const std::string& debug,
                        const std::string& logFile, const std::string& workingFolder,
                        unsigned fileSizeLimitKiB) const;
    void RunQuietly(const std::string& command) const;
    std::string Output(const std::string& command) const;  // for tools that start no wineserver
    std::string Environment() const;                           // for shell commands

    std::string workFolder_;
    std::string prefix_;
    std::string tempFolder_;
    std::string display_;
    std::string locale_ = kSessionLocale;
    pid_t xvfb_ = -1;
};

}  // namespace wine_test
