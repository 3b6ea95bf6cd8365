#pragma once
// The tool's process set up for UTF-8, whatever the system's code page: its
// arguments as UTF-8, the run-time file routines taking UTF-8 paths, and the text
// it prints shown right on a console.
// On Windows the arguments are taken from the wide command line, the file
// routines are Utf8PathFileRoutines and the console's output code page is UTF-8
// for the run; it is restored when this object ends, and before the console ends
// the process on Ctrl+C, Ctrl+Break or a closed window. Printed bytes stay UTF-8,
// on a console, a file or a pipe alike. On POSIX the arguments are the bytes
// given, and nothing else changes.
// The three private steps have one implementation per platform
// (tool_process_posix.cpp, tool_process_win32.cpp).

#include <string>
#include <vector>

namespace hzl {

class ToolProcess {
public:
    ToolProcess(int argc, char** argv);
    ToolProcess(const ToolProcess&) = delete;
    ToolProcess& operator=(const ToolProcess&) = delete;
    ~ToolProcess();

    int ArgumentCount() const { return static_cast<int>(argumentTexts_.size()); }
    // argv's layout, null at the end, valid while this object lives.
    const char* const* Arguments() const { return argumentTexts_.empty() ? nullptr : arguments_.data(); }

private:
    static std::vector<std::string> SystemArguments(int argc, char** argv);
    static void StartUtf8();
    static void EndUtf8();

    std::vector<std::string> argumentTexts_;
    std::vector<const char*> arguments_;
};

}  // namespace hzl
