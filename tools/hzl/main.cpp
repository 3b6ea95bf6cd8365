// hzl: packs files into "!HZL" containers, and tests, inspects and expands them;
// lists, extracts and tests the payload of built pre-installers.
// command_help.cpp tells what each command does and takes.

#include <cstdio>

#include "command_help.h"
#include "command_line.h"
#include "commands.h"
#include "file_report.h"
#include "progress.h"
#include "system/hzl_error.h"
#include "system/tool_process.h"

// Every command runs inside the process set up for UTF-8 arguments, paths and text.
int RunCommand(const hzl::ToolProcess& process) {
    using namespace hzl;
    Options options;
    try {
        options = ParseCommandLine(process.ArgumentCount(), process.Arguments());
    } catch (const EUsageError& failure) {
        std::fprintf(stderr, "hzl: %s\nTry 'hzl --help'.\n", failure.Message().c_str());
        return ExitUsage;
    }
    if (options.quiet) SilenceProgress();
    switch (options.command) {
        case Command::Help:
            std::fputs(CommandHelp(options.helpCommand).c_str(), stdout);
            return ExitSuccess;
        case Command::Version:
            std::puts("hzl " HZL_VERSION);
            return ExitSuccess;
        case Command::Pack:
            return RunPack(options);
        case Command::Unpack:
            return RunUnpack(options);
        case Command::Test:
            return RunTest(options);
        case Command::Info:
            return RunInfo(options);
        case Command::List:
            return RunList(options);
        case Command::Extract:
            return RunExtract(options);
        case Command::Build:
            return RunBuild(options);
        case Command::Manifest:
            return RunManifest(options);
    }
    return ExitUsage;
}

int main(int argc, char** argv) {
    try {
        const hzl::ToolProcess process(argc, argv);
        return RunCommand(process);
    } catch (const hzl::EHzlError& failure) {
        std::fprintf(stderr, "hzl: %s\n", failure.Message().c_str());
        return hzl::ExitFileFailed;
    }
}
