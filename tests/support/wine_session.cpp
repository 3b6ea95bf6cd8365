#include "wine_session.h"

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <pwd.h>
#include <sstream>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace wine_test {

namespace fs = std::filesystem;

namespace {

constexpr auto kPollInterval = std::chrono::milliseconds(250);
constexpr char kHexDigits[] = "0123456789abcdefABCDEF";

bool OnPath(const char* tool) {
    return std::system(("command -v " + std::string(tool) + " >/dev/null 2>&1").c_str()) == 0;
}

std::string ShellQuoted(const std::string& text) {
    std::string quoted(1, '\'');
    for (const char c : text) {
        if (c == '\'') {
            quoted.append("'\\''");
        } else {
            quoted.push_back(c);
        }
    }
    quoted.push_back('\'');
    return quoted;
}

// Starts Xvfb on a free display; it writes the display's number to a pipe.
pid_t StartXvfb(std::string& display) {
    int channel[2];
    if (pipe(channel) != 0) return -1;
    const pid_t process = fork();
    if (process < 0) {
        close(channel[0]);
        close(channel[1]);
        return -1;
    }
    if (process == 0) {
        prctl(PR_SET_PDEATHSIG, SIGTERM);  // ends with the test binary, however that ends
        close(channel[0]);
        const int devNull = open("/dev/null", O_WRONLY);
        dup2(devNull, 1);
        dup2(devNull, 2);
        const std::string fd = std::to_string(channel[1]);
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-screen", "0", "1024x768x24",
               static_cast<char*>(nullptr));
        _exit(127);
    }
    close(channel[1]);
    std::string number;
    char c;
    while (read(channel[0], &c, 1) == 1 && c != '\n') number += c;
    close(channel[0]);
    if (number.empty()) {  // it ended without opening a display
        waitpid(process, nullptr, 0);
        return -1;
    }
    display = ":" + number;
    return process;
}

// One UTF-16 unit, as Wine's traces escape it, in UTF-8 (a surrogate pair stays two units).
std::string Utf8Of(unsigned code) {
    if (code < 0x80) return std::string(1, static_cast<char>(code));
    if (code < 0x800) return {static_cast<char>(0xC0 | code >> 6), static_cast<char>(0x80 | (code & 0x3F))};
    return {static_cast<char>(0xE0 | code >> 12), static_cast<char>(0x80 | (code >> 6 & 0x3F)),
            static_cast<char>(0x80 | (code & 0x3F))};
}

// Whether `process` has not ended yet; an ended one is left for WaitFor to collect.
bool Running(pid_t process) {
    siginfo_t state{};
    return waitid(P_PID, static_cast<id_t>(process), &state, WEXITED | WNOHANG | WNOWAIT) == 0 && state.si_pid == 0;
}

}  // namespace

std::string ReadWholeFile(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::string WithoutCarriageReturns(std::string text) {
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

std::vector<std::string> BoxTexts(const std::string& trace) {
    std::vector<std::string> texts;
    const std::string marker = "MSGBOX_OnInit L\"";
    for (auto at = trace.find(marker); at != std::string::npos; at = trace.find(marker, at + 1)) {
        std::string text;
        // A line still being written ends the text where the log ends for now.
        for (auto i = at + marker.size(); i < trace.size() && trace[i] != '"' && trace[i] != '\n'; ++i) {
            if (trace[i] == '\\' && i + 4 < trace.size() &&
                trace.find_first_not_of(kHexDigits, i + 1) >= i + 5) {
                text += Utf8Of(static_cast<unsigned>(std::stoul(trace.substr(i + 1, 4), nullptr, 16)));
                i += 4;
            } else if (trace[i] == '\\' && i + 1 < trace.size()) {
                const char escaped = trace[++i];
                text += escaped == 'n' ? '\n' : escaped;
            } else {
                text += trace[i];
            }
        }
        texts.push_back(text);
    }
    return texts;
}

std::string WineSession::WindowsPath(const std::string& unixPath) {
    std::string path = "Z:" + fs::absolute(unixPath).lexically_normal().string();
    for (char& c : path) c = c == '/' ? '\\' : c;
    while (path.size() > 3 && path.back() == '\\') path.pop_back();
    return path;
}

std::string WineSession::MissingTool() {
    for (const char* tool : {"wine", "wineboot", "wineserver", "Xvfb", "xdotool", "xwd", "convert"}) {
        if (!OnPath(tool)) return std::string(tool) + " is not installed";
    }
    return "";
}

std::string WineSession::MissingBuildOrTool(const std::vector<std::string>& windowsBuildFiles) {
    for (const std::string& file : windowsBuildFiles) {
        if (access(file.c_str(), F_OK) != 0) return "no Windows build (" + file + ")";
    }
    return MissingTool();
}

std::string WineSession::Start(const std::string& workFolder) {
    workFolder_ = workFolder;
    prefix_ = workFolder + "/prefix";
    tempFolder_ = workFolder + "/temp";
    // A wineserver left lingering by a killed earlier run would keep serving the
    // removed prefix; end it (with its processes) first.
    if (fs::exists(prefix_)) RunQuietly("wineserver -k; wineserver -w");
    fs::remove_all(prefix_);
    fs::create_directories(prefix_);
    // Xvfb reports its display only once it accepts clients, so nothing below
    // talks to a display that is not there yet.
    xvfb_ = StartXvfb(display_);
    if (xvfb_ < 0) return "Xvfb did not start";

    // Kept between the cases' programs, but not for long after a killed test binary.
    RunQuietly("wineserver -p30");
    // With DISPLAY set: the desktop process that wineboot starts serves every
    // later window of this wineserver, and one started without a display makes
    // every message box fail at once.
    RunQuietly("wineboot -i");
    UseTempFolder(tempFolder_);
    if (!fs::exists(prefix_ + "/drive_c/windows")) return "wineboot did not create the prefix " + prefix_;
    return "";
}

bool WineSession::LocaleInstalled(const std::string& locale) {
    return std::system(("locale -a 2>/dev/null | grep -qix " + ShellQuoted(locale)).c_str()) == 0;
}

void WineSession::UseTempFolder(const std::string& unixFolder) {
    tempFolder_ = unixFolder;
    SetTempVariables(WindowsPath(tempFolder_));
}

void WineSession::SetTempVariables(const std::string& windowsPath) const {
    // The temporary-folder query answers from TEMP/TMP, which Wine takes from the registry.
    const std::string temp = ShellQuoted(windowsPath);
    for (const char* name : {"TEMP", "TMP"}) {
        RunQuietly("wine reg add 'HKCU\\Environment' /v " + std::string(name) + " /t REG_SZ /d " + temp + " /f");
    }
}

void WineSession::Stop() {
    if (!prefix_.empty()) RunQuietly("wineserver -k; wineserver -w");
    prefix_.clear();
    if (xvfb_ > 0) {
        kill(xvfb_, SIGTERM);
        waitpid(xvfb_, nullptr, 0);
        xvfb_ = -1;
    }
}

std::string WineSession::LocalAppData() const {
    const passwd* user = getpwuid(getuid());  // Wine names the profile after the Unix user
    return prefix_ + "/drive_c/users/" + (user != nullptr ? user->pw_name : "root") + "/AppData/Local";
}

std::string WineSession::Environment() const {
    // A UTF-8 locale: Unix file names (and the arguments of reg.exe) map to the same
    // Windows names on every machine; unless a case chose another, the ANSI code
    // page is Windows-1252.
    return "export WINEPREFIX=" + ShellQuoted(prefix_) + " DISPLAY=" + display_ + " LC_ALL=" + ShellQuoted(locale_) +
           " WINEDLLOVERRIDES='mscoree,mshtml=' WINEDEBUG=-all; ";
}

void WineSession::RunQuietly(const std::string& command) const {
    // No pipe: a wineserver started on the way would hold it open.
    std::system((Environment() + "{ " + command + "; } >/dev/null 2>&1 </dev/null").c_str());
}

std::string WineSession::Output(const std::string& command) const {
    std::string output;
    if (FILE* pipe = popen((Environment() + "{ " + command + "; } 2>/dev/null </dev/null").c_str(), "r")) {
        char buffer[256];
        while (std::fgets(buffer, sizeof buffer, pipe) != nullptr) output += buffer;
        pclose(pipe);
    }
    return output;
}

pid_t WineSession::Launch(const std::string& program, const std::string& arguments, const std::string& debug,
                          const std::string& logFile, const std::string& workingFolder) const {
    return LaunchLimited(program, arguments, debug, logFile, workingFolder, 0);
}

pid_t WineSession::LaunchWithFileSizeLimit(const std::string& program, const std::string& debug,
                                           const std::string& logFile, unsigned kibibytes) const {
    // Starts a server unless one runs (then it leaves that one be): the program
    // connects to it rather than starting one of its own under the limit.
    RunQuietly("wineserver -p30");
    return LaunchLimited(program, "", debug, logFile, "", kibibytes);
}

pid_t WineSession::LaunchLimited(const std::string& program, const std::string& arguments, const std::string& debug,
                                 const std::string& logFile, const std::string& workingFolder,
                                 unsigned fileSizeLimitKiB) const {
    const std::string changeFolder = workingFolder.empty() ? "" : "cd " + ShellQuoted(workingFolder) + " && ";
    const std::string command = Environment() + changeFolder + "WINEDEBUG=" + ShellQuoted(debug) + " exec wine " +
                                ShellQuoted(program) + " " + arguments + " >" + ShellQuoted(logFile) + " 2>&1";
    const pid_t process = fork();
    if (process == 0) {
        if (fileSizeLimitKiB > 0) {
            // Set here rather than with the shell's ulimit, whose unit differs between shells.
            const rlim_t bytes = static_cast<rlim_t>(fileSizeLimitKiB) * 1024;
            const rlimit limit{bytes, bytes};
            signal(SIGXFSZ, SIG_IGN);  // kept across exec: a write past the limit fails with EFBIG
            if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
        }
        execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    return process;
}

ProgramResult WineSession::WaitFor(pid_t process, const std::string& logFile, int seconds) const {
    ProgramResult result;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    int status = 0;
    while (waitpid(process, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            kill(process, SIGKILL);
            waitpid(process, &status, 0);
            result.log = ReadWholeFile(logFile);
            return result;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.log = ReadWholeFile(logFile);
    return result;
}

bool WineSession::WindowExists(const std::string& title) const {
    return !Output("xdotool search --name " + ShellQuoted("^" + title + "$")).empty();
}

bool WineSession::WaitForWindow(const std::string& title, int seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (!WindowExists(title)) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    return true;
}

std::string WineSession::BoxText(const std::string& boxTextProgram, const std::string& title, int seconds) const {
    if (!WaitForWindow(title, seconds)) return "";
    const std::string text = workFolder_ + "/box.txt";
    const std::string log = workFolder_ + "/box_text.log";
    fs::remove(text);
    const pid_t reader = Launch(boxTextProgram, ShellQuoted(title) + " " + ShellQuoted(WindowsPath(text)), "-all", log);
    if (WaitFor(reader, log, seconds).exitCode != 0) return "";
    return ReadWholeFile(text);
}

bool WineSession::AnswerBox(const std::string& title, const std::string& screenshotPng, int seconds) const {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::string window;
    while ((window = Output("xdotool search --name " + ShellQuoted("^" + title + "$"))).empty()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(kPollInterval);
    }
    window = window.substr(0, window.find('\n'));
    if (!screenshotPng.empty()) {
        fs::create_directories(fs::path(screenshotPng).parent_path());
        RunQuietly("xwd -root -silent | convert xwd:- png:" + ShellQuoted(screenshotPng));
    }
    // Without a window manager nothing has the focus: give it to the box, then press OK.
    const auto pressDeadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    while (WindowExists(title) && std::chrono::steady_clock::now() < pressDeadline) {
        RunQuietly("xdotool windowfocus --sync " + window + " key Return");
        std::this_thread::sleep_for(kPollInterval);
    }
    return !WindowExists(title);
}

ProgramResult WineSession::RunAnsweringBoxes(const std::string& program, const std::string& workingFolder,
                                             const std::string& boxTitle, const std::string& screenshotPng,
                                             int seconds) const {
    const std::string log = workFolder_ + "/answered-run.log";
    const pid_t process = Launch(program, "", "+msgbox", log, workingFolder);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    std::size_t answered = 0;
    while (Running(process) && std::chrono::steady_clock::now() < deadline) {
        // The trace names a box as it opens; its window follows.
        if (BoxTexts(ReadWholeFile(log)).size() > answered && AnswerBox(boxTitle, screenshotPng, seconds)) {
            ++answered;
        }
        std::this_thread::sleep_for(kPollInterval);
    }
    ProgramResult result = WaitFor(process, log, 0);
    result.boxTexts = BoxTexts(result.log);
    return result;
}

bool WineSession::SetRegistryValue(const std::string& key, const std::string& name, const std::string& type,
                                   const std::string& data) const {
    const std::string command = Environment() + "wine reg add " + ShellQuoted(key) + " /v " + ShellQuoted(name) +
                                " /t " + type + " /d " + ShellQuoted(data) + " /f >/dev/null 2>&1 </dev/null";
    return std::system(command.c_str()) == 0;
}

}  // namespace wine_test
