// hzl's help as a vendor meets it: each command answers -h and --help with a
// page of its own (usage, options, exit status, an example) on standard output,
// and the man page states the very options and defaults that page does, command
// by command, so that the two cannot drift apart.

#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>

#include <gtest/gtest.h>

#include "lzh/pack.h"
#include "run_process.h"

namespace hzl_test {
namespace {

const std::vector<std::string> commands = {"build", "manifest", "pack", "unpack", "test", "info", "list", "extract"};

ProcessResult Hzl(const std::vector<std::string>& arguments) {
    std::vector<std::string> argv = {HZL_EXECUTABLE};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    return RunProcess(argv, ".");
}

std::string Collapsed(const std::string& text) {
    return std::regex_replace(std::regex_replace(text, std::regex("\\s+"), " "), std::regex("^ | $"), "");
}

// An option's name and what is said about it, whitespace collapsed.
using OptionTexts = std::map<std::string, std::string>;

// The options of a help page: lines starting with two blanks and a dash, with
// the more deeply indented lines after them. -h and --help belong to every page.
OptionTexts HelpOptions(const std::string& help) {
    OptionTexts options;
    std::istringstream lines(help);
    std::string line, current;
    const std::regex optionLine("^  (-[a-z]|--[a-z0-9-]+)\\b(.*)");
    while (std::getline(lines, line)) {
        std::smatch match;
        if (std::regex_match(line, match, optionLine)) {
            current = match[1];
            options[current] = Collapsed(match[2]);
        } else if (!current.empty() && line.starts_with("    ")) {
            options[current] = Collapsed(options[current] + " " + line);
        } else {
            current.clear();
        }
    }
    options.erase("-h");
    return options;
}

// A line of troff as the reader sees it: font macros dropped, their arguments
// joined (alternating ones without blanks), escapes resolved.
std::string TroffText(const std::string& line) {
    std::string text = line;
    std::smatch match;
    if (std::regex_match(line, match, std::regex("^\\.(B|I|BR|RB|IR|RI|BI|IB)(?: (.*))?"))) {
        const bool alternating = match[1].length() == 2;
        std::string arguments = match[2], joined;
        std::smatch argument;
        const std::regex word("\"([^\"]*)\"|(\\S+)");
        for (auto at = std::sregex_iterator(arguments.begin(), arguments.end(), word); at != std::sregex_iterator(); ++at) {
            if (!joined.empty() && !alternating) joined += ' ';
            joined += (*at)[1].matched ? (*at)[1].str() : (*at)[2].str();
        }
        text = joined;
    }
    text = std::regex_replace(text, std::regex("\\\\-"), "-");
    return std::regex_replace(text, std::regex("\\\\\\(aq"), "'");
}

// The options of each ".SS COMMAND" section of the man page: the tag after each
// .TP and the paragraph under it.
std::map<std::string, OptionTexts> ManPageOptions(const std::string& page) {
    std::map<std::string, OptionTexts> sections;
    std::istringstream lines(page);
    std::string line, section, option;
    bool tagNext = false;
    while (std::getline(lines, line)) {
        if (line.starts_with(".SH")) section.clear();
        if (line.starts_with(".SS ")) section = line.substr(4);
        if (line.starts_with(".SH") || line.starts_with(".SS") || line.starts_with(".PP")) option.clear();
        if (line == ".TP") {
            tagNext = true;
            option.clear();
            continue;
        }
        if (section.empty()) continue;
        const std::string text = TroffText(line);
        if (tagNext) {
            tagNext = false;
            std::smatch match;
            if (std::regex_search(text, match, std::regex("^(-[a-z]|--[a-z0-9-]+)\\b(.*)"))) {
                option = match[1];
                sections[section][option] = Collapsed(match[2]);
            }
        } else if (!option.empty()) {
            sections[section][option] = Collapsed(sections[section][option] + " " + text);
        }
    }
    return sections;
}

std::string ManPage() {
    std::ifstream file(HZL_MAN_PAGE);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

std::set<std::string> Names(const OptionTexts& options) {
    std::set<std::string> names;
    for (const auto& [name, text] : options) names.insert(name);
    return names;
}

TEST(HzlHelp, EachCommandAnswersWithItsOwnPage) {
    std::set<std::string> pages;
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const ProcessResult longForm = Hzl({command, "--help"});
        EXPECT_EQ(longForm.exitCode, 0);
        EXPECT_EQ(longForm.err, "");
        EXPECT_EQ(longForm.out.rfind("Usage: hzl " + command + " ", 0), 0u) << longForm.out;
        for (const char* part : {"\nOptions:\n", "\nExit status: 0 ", "\nExample:\n  hzl " })
            EXPECT_NE(longForm.out.find(part), std::string::npos) << part << " in\n" << longForm.out;
        EXPECT_NE(longForm.out.find("\n  hzl " + command + " "), std::string::npos) << "no example of " << command;
        pages.insert(longForm.out);
        // -h after a file or another option is still an answer, and touches nothing.
        for (const std::vector<std::string>& arguments : std::vector<std::vector<std::string>>{
                 {command, "-h"}, {command, "no-such-file", "-h"}, {command, "--", "-h"}}) {
            const ProcessResult shortForm = Hzl(arguments);
            if (arguments[1] == "--") {
                EXPECT_NE(shortForm.out, longForm.out) << "-h after -- is a file name";
                continue;
            }
            EXPECT_EQ(shortForm.exitCode, 0);
            EXPECT_EQ(shortForm.out, longForm.out);
        }
    }
    EXPECT_EQ(pages.size(), commands.size()) << "two commands share a help page";
}

TEST(HzlHelp, OverviewListsTheCommands) {
    for (const char* form : {"--help", "-h", "help"}) {
        const ProcessResult overview = Hzl({form});
        EXPECT_EQ(overview.exitCode, 0);
        EXPECT_EQ(overview.out.rfind("Usage: hzl COMMAND", 0), 0u);
        for (const std::string& command : commands)
            EXPECT_NE(overview.out.find("\n  " + command + " "), std::string::npos) << command << " in\n" << overview.out;
    }
    EXPECT_EQ(Hzl({}).exitCode, 2);
}

// The defaults the help states are the ones the code uses: pack's and build's
// levels differ.
TEST(HzlHelp, LevelDefaultsAreTheCodes) {
    EXPECT_EQ(HelpOptions(Hzl({"pack", "--help"}).out)["-l"],
              "LEVEL 1 (fastest) to 9 (smallest) (default: " + std::to_string(lzh::DefaultPackLevel) + ")");
    EXPECT_EQ(HelpOptions(Hzl({"build", "--help"}).out)["-l"],
              "LEVEL 1 (fastest) to 9 (smallest) (default: " + std::to_string(lzh::MaxPackLevel) + ")");
}

// Each command's section of the man page has the options of its help page, no
// more and no fewer, and states each default the help states.
TEST(HzlHelp, ManPageHasEveryOptionAndDefaultOfTheHelp) {
    const std::map<std::string, OptionTexts> manPage = ManPageOptions(ManPage());
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const OptionTexts help = HelpOptions(Hzl({command, "--help"}).out);
        const OptionTexts manual = manPage.contains(command) ? manPage.at(command) : OptionTexts{};
        EXPECT_EQ(Names(manual), Names(help));
        for (const auto& [name, text] : help) {
            std::smatch stated;
            if (!std::regex_search(text, stated, std::regex("\\(default: [^)]*\\)"))) continue;
            ASSERT_TRUE(manual.contains(name)) << name;
            EXPECT_NE(manual.at(name).find(stated.str()), std::string::npos)
                << name << ": the help says " << stated.str() << ", the man page: " << manual.at(name);
        }
    }
}

// The man page covers what a vendor needs beyond the options.
TEST(HzlHelp, ManPageCoversSigningAndTheManifestsEncodings) {
    const std::string page = ManPage();
    for (const char* part : {".SH SIGNING", "UTF-8", "UTF-16", "byte order mark", "osslsigncode",
                             "libengine\\-pkcs11\\-openssl", ".SH \"EXIT STATUS\"", ".SH EXAMPLES"})
        EXPECT_NE(page.find(part), std::string::npos) << part;
    for (const std::string& command : commands) EXPECT_NE(page.find(".SS " + command + "\n"), std::string::npos) << command;
}

}  // namespace
}  // namespace hzl_test
