#include "command_line.h"

#include <cstring>

#include "hzl_error.h"
#include "lzh/pack.h"

namespace hzl {
namespace {

struct CommandName {
    const char* name;
    Command command;
    const char* options;  // the short options it takes; 'l' and 'o' want a value
};

constexpr CommandName commandNames[] = {
    {"pack", Command::Pack, "lof"},
    {"unpack", Command::Unpack, "of"},
    {"test", Command::Test, ""},
    {"info", Command::Info, ""},
    {"list", Command::List, ""},
    {"extract", Command::Extract, "of"},
};

int ParseLevel(const std::string& text) {
    const bool oneDigit = text.size() == 1 && text[0] >= '0' + lzh::MinPackLevel && text[0] <= '0' + lzh::MaxPackLevel;
    if (!oneDigit)
        throw EUsageError("invalid level '" + text + "' (" + std::to_string(lzh::MinPackLevel) + " to " +
                          std::to_string(lzh::MaxPackLevel) + ")");
    return text[0] - '0';
}

// Takes the value of option `letter`: the rest of this argument, or the next one.
std::string OptionValue(char letter, const char* rest, int& index, int argc, const char* const* argv) {
    if (*rest != '\0') return rest;
    if (index + 1 >= argc) throw EUsageError(std::string("option -") + letter + " needs a value");
    return argv[++index];
}

void ParseOptionCluster(const CommandName& command, int& index, int argc, const char* const* argv,
                        Options& options) {
    for (const char* p = argv[index] + 1; *p != '\0'; ++p) {
        const char letter = *p;
        if (std::strchr(command.options, letter) == nullptr)
            throw EUsageError(std::string("'") + command.name + "' has no option -" + letter);
        if (letter == 'f') {
            options.overwrite = true;
            continue;
        }
        const std::string value = OptionValue(letter, p + 1, index, argc, argv);
        if (letter == 'l') options.packLevel = ParseLevel(value);
        if (letter == 'o') {
            if (value.empty()) throw EUsageError("option -o needs a file name");
            options.outputPath = value;
        }
        return;
    }
}

void CheckFileCount(const CommandName& command, const Options& options) {
    if (options.files.empty()) throw EUsageError(std::string("'") + command.name + "' needs a FILE");
    if ((options.command == Command::Unpack || options.command == Command::Extract) && options.files.size() > 1)
        throw EUsageError(std::string("'") + command.name + "' takes one FILE");
    if (!options.outputPath.empty() && options.files.size() > 1)
        throw EUsageError("-o needs exactly one FILE");
}

}  // namespace

Options ParseCommandLine(int argc, const char* const* argv) {
    Options options;
    if (argc < 2) throw EUsageError("no command given");
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") return options;
    if (first == "--version") {
        options.command = Command::Version;
        return options;
    }
    const CommandName* command = nullptr;
    for (const CommandName& candidate : commandNames)
        if (first == candidate.name) command = &candidate;
    if (command == nullptr) throw EUsageError("unknown command '" + first + "'");
    options.command = command->command;

    bool optionsEnded = false;
    for (int index = 2; index < argc; ++index) {
        const std::string argument = argv[index];
        if (optionsEnded || argument == "-" || argument[0] != '-')
            options.files.push_back(argument);
        else if (argument == "--")
            optionsEnded = true;
        else if (argument == "--help")
            return Options{};
        else if (argument.starts_with("--"))
            throw EUsageError("unknown option '" + argument + "'");
        else
            ParseOptionCluster(*command, index, argc, argv, options);
    }
    CheckFileCount(*command, options);
    return options;
}

std::string UsageText() {
    return std::string("Usage: hzl COMMAND [OPTION]... FILE...\n"
           "Packs files into \"!HZL\" containers and checks and expands them; looks\n"
           "inside built pre-installers.\n"
           "\n"
           "Commands:\n"
           "  pack [-l LEVEL] [-o OUT] [-f] FILE...  pack each FILE into a container\n"
           "  unpack [-o OUT] [-f] FILE              expand one container\n"
           "  test FILE...                           check that each container expands cleanly;\n"
           "                                         a pre-installer: each of its containers\n"
           "  info FILE...                           show signature, sizes and ratio\n"
           "  list EXE...                            show a pre-installer's payload, product,\n"
           "                                         version and signature\n"
           "  extract [-o DIR] [-f] EXE              write what the pre-installer would write\n"
           "                                         into its staging folder, and Setup.exe\n"
           "\n"
           "Options:\n"
           "  -l LEVEL  1 (fastest) to 9 (smallest); the default is ") +
           std::to_string(lzh::DefaultPackLevel) +
           "\n"
           "  -o OUT    the output file; only with a single FILE (extract: the folder)\n"
           "  -f        replace an existing output\n"
           "  --help    show this text      --version  show the version\n"
           "\n"
           "Output names without -o: pack replaces the last letter of the extension with\n"
           "'_' (Setup.exe -> Setup.ex_) and appends \"._\" to a name without one\n"
           "(README -> README._); names already ending in '_' need -o. unpack only turns\n"
           "NAME._ back into NAME; every other container needs -o, since its lost letter\n"
           "cannot be guessed. Inputs are kept; outputs appear only when complete.\n"
           "Files of 2 GiB or more cannot be packed.\n"
           "extract writes into DIR, created when missing; without -o into a folder named\n"
           "after EXE (dist/preinstall.exe -> dist/preinstall.extracted).\n"
           "\n"
           "Exit status: 0 success, 1 a file failed, 2 usage error.\n";
}

}  // namespace hzl
