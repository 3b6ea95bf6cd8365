#include "command_line.h"

#include <cstring>

#include "lzh/pack.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

struct CommandName {
    const char* name;
    Command command;
    const char* options;  // the short options it takes; all but 'f' and 'q' want a value
};

constexpr CommandName commandNames[] = {
    {"pack", Command::Pack, "lofq"},
    {"unpack", Command::Unpack, "of"},
    {"test", Command::Test, "q"},
    {"info", Command::Info, ""},
    {"list", Command::List, ""},
    {"extract", Command::Extract, "of"},
    {"build", Command::Build, "olfjq"},
    {"manifest", Command::Manifest, ""},
};

// Long options that take a value, and the commands that take them.
struct LongOption {
    const char* name;
    Command command;
    std::string Options::*field;
};

const LongOption longOptions[] = {
    {"--expect-sha256", Command::Pack, &Options::expectedSha256},
    {"--stub", Command::Build, &Options::stubPath},
    {"--payload-dir", Command::Build, &Options::payloadDir},
    {"--version", Command::Build, &Options::fileVersion},
    {"--icon", Command::Build, &Options::iconPath},
    {"--cache", Command::Build, &Options::cacheDir},
    {"--payload-dir", Command::Manifest, &Options::payloadDir},
    {"--table", Command::Manifest, &Options::tablePath},
    {"--stored", Command::Manifest, &Options::storedDir},
    {"--payload-table", Command::Manifest, &Options::payloadTablePath},
};

unsigned ParseJobs(const std::string& text) {
    // The digit test refuses signs and blanks, which std::stoul would accept, and the limit of
    // three characters keeps it from overflowing. "064" gives 64, but "0064" is refused for its
    // length.
    const bool digits = !text.empty() && text.size() <= 3 && text.find_first_not_of("0123456789") == std::string::npos;
    // Text that is no number becomes 0, which the range test refuses, so one message serves both
    // cases.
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
    if (command != Command::Build && command != Command::Manifest) return false;  // manifest: the check only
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
    // Compares a single character, which works only while both level limits are single digits.
    // "10" and "" fail on their length.
    const bool oneDigit = text.size() == 1 && text[0] >= '0' + lzh::MinPackLevel && text[0] <= '0' + lzh::MaxPackLevel;
    if (!oneDigit)
        throw EUsageError("invalid level '" + text + "' (" + std::to_string(lzh::MinPackLevel) + " to " +
                          std::to_string(lzh::MaxPackLevel) + ")");
    return text[0] - '0';
}

// Takes the value of option `letter`: the rest of this argument, or the next one.
std::string OptionValue(char letter, const char* rest, int& index, int argc, const char* const* argv) {
    // `rest` points just past the letter, so "-l9" yields "9". An attached value is therefore
    // never empty, but one taken from the next argument can be.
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
        if (letter == 'f' || letter == 'q') {
            if (letter == 'f') options.overwrite = true;
            if (letter == 'q') options.quiet = true;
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
    // Only pack can still fail here: unpack, extract and build with several files were stopped
    // above, and the other commands do not accept -o.
    if (!options.outputPath.empty() && options.files.size() > 1)
        throw EUsageError("-o needs exactly one FILE");
}

Options HelpFor(Command command) {
    Options help;
    help.helpCommand = command;
    return help;
}

void CheckExpectedDigest(const Options& options) {
    const std::string& sha256 = options.expectedSha256;
    if (sha256.empty()) return;
    if (sha256.size() != 64 || sha256.find_first_not_of("0123456789abcdef") != std::string::npos)
        throw EUsageError("--expect-sha256 " + sha256 + ": not a SHA-256 in 64 lower-case hex digits");
    if (options.files.size() > 1) throw EUsageError("--expect-sha256 needs exactly one FILE");
}

// The table records the digest of every row's stored bytes, so it is written
// only from those bytes.
void CheckStoredFolder(const Options& options) {
    if (!options.tablePath.empty() && options.storedDir.empty())
        throw EUsageError("--table needs --stored DIR: the table records the digest of each row's stored file");
    if (options.tablePath.empty() && !options.storedDir.empty()) throw EUsageError("--stored is for --table");
}

}  // namespace

Options ParseCommandLine(int argc, const char* const* argv) {
    Options options;
    if (argc < 2) throw EUsageError("no command given");
    const std::string first = argv[1];
    if (first == "--help" || first == "-h" || first == "help") return options;  // the overview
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
        else if (argument == "--help" || argument == "-h")
            return HelpFor(options.command);
        else if (argument == "--check-stub" && options.command == Command::Manifest)
            options.checkStub = true;
        else if (argument.starts_with("--") && ParseLongOption(options.command, argument, index, argc, argv, options))
            continue;
        else if (argument.starts_with("--"))
            throw EUsageError("unknown option '" + argument + "'");
        else
            ParseOptionCluster(*command, index, argc, argv, options);
    }
    CheckFileCount(*command, options);
    CheckExpectedDigest(options);
    CheckStoredFolder(options);
    return options;
}

}  // namespace hzl
