#include "command_line.h"

#include <cstring>

#include "lzh/pack.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

struct CommandName {
    const char* name;
    Command command;
    const char* options;  // the short options it takes; all but 'f' want a value
};

constexpr CommandName commandNames[] = {
    {"pack", Command::Pack, "lof"},
    {"unpack", Command::Unpack, "of"},
    {"test", Command::Test, ""},
    {"info", Command::Info, ""},
    {"list", Command::List, ""},
    {"extract", Command::Extract, "of"},
    {"build", Command::Build, "olfj"},
    {"manifest", Command::Manifest, ""},
};

// Long options that take a value, and the commands that take them.
struct LongOption {
    const char* name;
    Command command;
    std::string Options::*field;
};

const LongOption longOptions[] = {
    {"--stub", Command::Build, &Options::stubPath},
    {"--payload-dir", Command::Build, &Options::payloadDir},
    {"--version", Command::Build, &Options::fileVersion},
    {"--icon", Command::Build, &Options::iconPath},
    {"--cache", Command::Build, &Options::cacheDir},
    {"--payload-dir", Command::Manifest, &Options::payloadDir},
    {"--table", Command::Manifest, &Options::tablePath},
    {"--payload-table", Command::Manifest, &Options::payloadTablePath},
};

unsigned ParseJobs(const std::string& text) {
    const bool digits = !text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos;
    const unsigned jobs = digits ? static_cast<unsigned>(std::stoul(text)) : 0;
    if (jobs < 1 || jobs > MaxJobs) throw EUsageError("invalid job count '" + text + "' (1 to " + std::to_string(MaxJobs) + ")");
    return jobs;
}

// The value of a long option: after "=" or the next argument.
std::string LongOptionValue(const std::string& argument, std::size_t equals, int& index, int argc,
                            const char* const* argv) {
    std::string value;
    if (equals != std::string::npos)
        value = argument.substr(equals + 1);
    else if (index + 1 < argc)
        value = argv[++index];
    if (value.empty()) throw EUsageError("option " + argument.substr(0, equals) + " needs a value");
    return value;
}

// Takes a long option with its value ("--stub FILE" or "--stub=FILE"); false
// when the command has no such option.
bool ParseLongOption(Command command, const std::string& argument, int& index, int argc, const char* const* argv,
                     Options& options) {
    const std::size_t equals = argument.find('=');
    const std::string name = argument.substr(0, equals);
    for (const LongOption& option : longOptions) {
        if (option.command != command || name != option.name) continue;
        options.*option.field = LongOptionValue(argument, equals, index, argc, argv);
        return true;
    }
    if (command != Command::Build) return false;
    for (const std::string& signingOption : SigningOptionNames()) {
        if (name != signingOption) continue;
        try {
            SetSigningOption(options.signing, name, LongOptionValue(argument, equals, index, argc, argv));
        } catch (const ESigningRefused& refused) {
            throw EUsageError(refused.Message());
        }
        return true;
    }
    return false;
}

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
        if (letter == 'j') options.jobs = ParseJobs(value);
        if (letter == 'o') {
            if (value.empty()) throw EUsageError("option -o needs a file name");
            options.outputPath = value;
        }
        return;
    }
}

void CheckFileCount(const CommandName& command, const Options& options) {
    const bool takesManifest = options.command == Command::Build || options.command == Command::Manifest;
    if (options.files.empty())
        throw EUsageError(std::string("'") + command.name + "' needs " + (takesManifest ? "a MANIFEST" : "a FILE"));
    if (takesManifest && options.files.size() > 1) throw EUsageError(std::string("'") + command.name + "' takes one MANIFEST");
    if (options.command == Command::Build && options.outputPath.empty()) throw EUsageError("'build' needs -o OUT.exe");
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
    if (options.command == Command::Build) options.packLevel = lzh::MaxPackLevel;

    bool optionsEnded = false;
    for (int index = 2; index < argc; ++index) {
        const std::string argument = argv[index];
        if (optionsEnded || argument == "-" || argument[0] != '-')
            options.files.push_back(argument);
        else if (argument == "--")
            optionsEnded = true;
        else if (argument == "--help")
            return Options{};
        else if (argument.starts_with("--") && ParseLongOption(options.command, argument, index, argc, argv, options))
            continue;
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
           "  build MANIFEST -o OUT.exe [-f] [-l LEVEL] [-j JOBS] [--stub FILE]\n"
           "        [--payload-dir DIR] [--version X.Y.Z.W] [--icon FILE.ico] [--cache DIR]\n"
           "                                         a pre-installer from the stub and the\n"
           "                                         payload MANIFEST describes\n"
           "        [--cert CERT.pem --key KEY.pem | --pkcs12 FILE.p12\n"
           "         | --pkcs11-module LIB --key 'pkcs11:...' --cert CERT.pem\n"
           "         | --sign-command 'CMD ARGS {}'] [--password-file FILE]\n"
           "        [--timestamp-url URL]            sign the programs inside, then the result\n"
           "  manifest MANIFEST [--table FILE.inc] [--payload-table FILE.rc] [--payload-dir DIR]\n"
           "                                         check MANIFEST (its sources too with\n"
           "                                         --payload-dir); write the program's table\n"
           "                                         and the payload table's resource statement\n"
           "\n"
           "Options:\n"
           "  -l LEVEL  1 (fastest) to 9 (smallest); the default is ") +
           std::to_string(lzh::DefaultPackLevel) +
           "\n"
           "  -o OUT    the output file; only with a single FILE (extract: the folder)\n"
           "  -f        replace an existing output\n"
           "  -j JOBS   build: files packed at once; the default is one per processor\n"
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
           "build packs with level 9 unless -l says otherwise. The stub is the pre-installer\n"
           "without its payload: preinstall-stub.exe beside hzl, or ../share/hzl/ from there.\n"
           "It writes the manifest's product and table into a copy of the stub, which serves\n"
           "every product; --payload-dir is where the sources are (default: the manifest's\n"
           "folder); --cache DIR keeps packed files for the next build.\n"
           "\n"
           "Exit status: 0 success, 1 a file failed, 2 usage error (build, manifest: a\n"
           "refused manifest or input; nothing is written).\n";
}

}  // namespace hzl
