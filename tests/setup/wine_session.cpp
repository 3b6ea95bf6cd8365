/*
 * Runs Windows programs under Wine on a virtual X display and answers the message boxes they show.
 * The constructor starts Xvfb and, for a new prefix, waits for wineboot; the destructor ends both
 * servers. Run starts a program with its output going to a trace file, then polls that file for
 * box texts and presses Return through xdotool for each new box until the program ends or the time
 * bound passes. Calls share the prefix, the display and the one trace file, so runs must follow
 * one another.
 */
#include "wine_session.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <thread>

namespace setup_test {
namespace {

using namespace std::chrono_literals;

// Generous bounds for a slow, busy machine; they end a hung run, they time nothing.
constexpr auto kStartBound = 180s;
// The pause between two looks at a child process, used while booting the prefix and while running
// a program.
constexpr auto kPoll = 200ms;

bool OnPath(const char* tool) {
    return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// Starts `argv` with `environment` added, in `folder`, its output into `output`.
pid_t Spawn(const std::vector<std::string>& argv, const std::vector<std::string>& environment,
            const std::string& folder, const std::string& output) {
    // The parent returns at once with the process id and has to reap the child later, through
    // Ended or waitpid. Everything below the next two lines runs in the child, which must leave by
    // exec or _exit and never return into the test.
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("cannot start " + argv.front());
    if (child > 0) return child;
    // putenv keeps the pointer instead of copying; the strings stay alive because this process
    // does nothing further with them after exec.
    for (const std::string& setting : environment) ::putenv(const_cast<char*>(setting.c_str()));
    if (!folder.empty() && ::chdir(folder.c_str()) != 0) ::_exit(126);
    // Opened after the chdir, so a relative output path would land in `folder`. Mode "w" empties
    // the file, which keeps boxes of an earlier run out of the trace; stdout is then pointed at
    // the same file.
    std::FILE* log = std::freopen(output.c_str(), "w", stderr);
    if (log == nullptr || ::dup2(::fileno(stderr), STDOUT_FILENO) < 0) ::_exit(126);
    std::vector<char*> args;
    for (const std::string& arg : argv) args.push_back(const_cast<char*>(arg.c_str()));
    args.push_back(nullptr);
    ::execvp(args[0], args.data());
    ::_exit(127);
}

// The exit code once the child has ended, or nothing while it runs.
std::optional<int> Ended(pid_t child) {
    // WNOHANG makes waitpid return 0 while the child runs. Once a code is returned the child is
    // reaped, so its id must not be waited for or killed again. Death by a signal is mapped as
    // shells do: SIGKILL, 9, gives 137.
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) != child) return std::nullopt;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A file that cannot be opened yields an empty string, so polling may begin before the child has
// created its trace.
std::string ContentOf(const std::string& path) {
    std::ifstream file(path);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

// The texts of the boxes in a +msgbox trace: L"..." after MSGBOX_OnInit, with
// Wine's escapes for line feeds, backslashes and quotes undone.
std::vector<std::string> BoxTexts(const std::string& trace) {
    std::vector<std::string> texts;
    const std::string marker = "MSGBOX_OnInit L\"";
    for (auto at = trace.find(marker); at != std::string::npos; at = trace.find(marker, at + 1)) {
        std::string text;
        for (auto i = at + marker.size(); i < trace.size() && trace[i] != '"' && trace[i] != '\n'; ++i) {
            if (trace[i] == '\\' && i + 1 < trace.size()) {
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

int Shell(const std::string& command) { return std::system(command.c_str()); }

}  // namespace

std::optional<std::string> WineSession::MissingTool() {
    for (const char* tool : {"wine", "wineboot", "wineserver", "Xvfb", "xdotool"}) {
        if (!OnPath(tool)) return std::string(tool) + " is not installed";
    }
    return std::nullopt;
}

WineSession::WineSession(const std::string& prefix) : prefix_(prefix) {
    // A display number of this process's own, free of a lock file.
    int number = 100 + static_cast<int>(::getpid() % 800);
    while (::access(("/tmp/.X" + std::to_string(number) + "-lock").c_str(), F_OK) == 0) ++number;
    display_ = std::to_string(number);
    display_.insert(0, 1, ':');  // ":" + number, written so that GCC 12 sees no false overlap
    if (Shell("mkdir -p '" + prefix_ + "'") != 0) throw std::runtime_error("cannot create " + prefix_);
    xvfb_ = Spawn({"Xvfb", display_, "-screen", "0", "1024x768x24", "-nolisten", "tcp"}, {}, "",
                  prefix_ + ".xvfb.log");
    // Wine keeps its registry in system.reg, so an existing file means the prefix was set up
    // earlier and the slow boot can be skipped.
    if (::access((prefix_ + "/system.reg").c_str(), F_OK) != 0) {
        const pid_t boot = Spawn({"wineboot", "-i"}, {"WINEPREFIX=" + prefix_, "WINEDEBUG=-all"}, "",
                                 prefix_ + ".boot.log");
        const auto bound = std::chrono::steady_clock::now() + kStartBound;
        // Tests whether there is an exit code, not its value, so an exit code of 0 ends the wait
        // too.
        while (!Ended(boot)) {
            if (std::chrono::steady_clock::now() > bound) {
                ::kill(boot, SIGKILL);
                throw std::runtime_error("wineboot did not finish for " + prefix_);
            }
            std::this_thread::sleep_for(kPoll);
        }
    }
}

WineSession::~WineSession() {
    // Ends the Wine processes of this prefix first, while their display still exists.
    Shell("WINEPREFIX='" + prefix_ + "' wineserver -k >/dev/null 2>&1");
    if (xvfb_ > 0) {
        ::kill(xvfb_, SIGTERM);
        ::waitpid(xvfb_, nullptr, 0);
    }
}

ProgramRun WineSession::Run(const std::string& program, const std::string& workingFolder,
                            const std::string& boxTitle, const std::string& screenshot) {
    const std::string trace = prefix_ + ".run.log";
    const pid_t child = Spawn({"wine", program},
                              {"WINEPREFIX=" + prefix_, "WINEDEBUG=-all,+msgbox", "DISPLAY=" + display_},
                              workingFolder, trace);
    const std::string xdotool = "DISPLAY=" + display_ + " xdotool";
    const auto bound = std::chrono::steady_clock::now() + kStartBound;
    // Counts boxes already dismissed. The trace keeps the texts of closed boxes, so only a list
    // longer than this count means a box is waiting.
    std::size_t answered = 0;
    // Exit codes are not negative, so -1 left after the loop means that the bound passed.
    ProgramRun run{-1, {}, {}};
    while (std::chrono::steady_clock::now() < bound) {
        if (const auto code = Ended(child)) {
            run.exitCode = *code;
            break;
        }
        run.boxTexts = BoxTexts(ContentOf(trace));
        if (run.boxTexts.size() > answered) {
            // Give the box a moment to be drawn, then press its default button, OK.
            std::this_thread::sleep_for(1s);
            if (!screenshot.empty()) {
                Shell("DISPLAY=" + display_ + " xwd -root -silent | convert xwd:- '" + screenshot + "' 2>/dev/null");
            }
            const std::string window = "$(" + xdotool + " search --name '^" + boxTitle + "$' | head -1)";
            // Succeeds only when a window with exactly this title was found and took the key;
            // otherwise the count stays and the next poll tries again.
            if (Shell("w=" + window + "; [ -n \"$w\" ] && " + xdotool + " windowmap $w windowfocus --sync $w key Return") ==
                0) {
                ++answered;
            }
        }
        std::this_thread::sleep_for(kPoll);
    }
    if (run.exitCode < 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    // Read once more after the end, to catch output written since the last poll.
    run.output = ContentOf(trace);
    run.boxTexts = BoxTexts(run.output);
    return run;
}

}  // namespace setup_test
