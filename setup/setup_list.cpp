/*
 * Parses Setup.lst in one pass and refuses it at the first problem found. Parse cuts the text into
 * lines, checks their encoding and hands them to ParseLine, which either switches section or
 * passes the key and value to the handler of the current section. The handlers store values with
 * their line numbers and keep sets of folded names to find duplicates. What depends on the whole
 * list, such as missing keys or a log named like an installed file, is checked after the last
 * line.
 */
#include "setup_list.h"

#include <optional>
#include <set>

#include "setup_error.h"
#include "setup_paths.h"

namespace setup {
namespace {

enum class Section { None, Product, Files, Log };

constexpr char kByteOrderMark[] = "\xEF\xBB\xBF";

// The length of the UTF-8 sequence that `lead` starts; 0 for a continuation byte
// or a byte that starts no valid sequence.
std::size_t SequenceLength(unsigned char lead) {
    // The gaps between the ranges are deliberate refusals: 0x80 to 0xBF are continuation bytes,
    // 0xC0 and 0xC1 could start only overlong forms, and 0xF5 upwards would lie above U+10FFFF.
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

// Whether `text` is well-formed UTF-8: no stray or missing continuation byte, no
// overlong form, no surrogate, nothing above U+10FFFF.
bool IsUtf8(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size()) {
        const auto lead = static_cast<unsigned char>(text[i]);
        const std::size_t length = SequenceLength(lead);
        // Comparing with the bytes that are left stops a sequence cut off at the end of the text
        // before the loop below reads past it.
        if (length == 0 || text.size() - i < length) return false;
        // The shift leaves the payload bits of the lead byte: 0x1F for length 2, 0x0F for 3, 0x07
        // for 4. For the bytes C3 A4 the lead gives 3, and 3 << 6 | 0x24 is 0xE4, the letter
        // U+00E4.
        char32_t code = length == 1 ? lead : lead & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k) {
            const auto next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80) return false;
            code = code << 6 | (next & 0x3F);
        }
        // Indexed by sequence length, so the first entry is a filler. A code below its entry was
        // written longer than needed: E0 80 80 decodes to 0, which is under 0x800, and is refused.
        constexpr char32_t kSmallestOfLength[] = {0, 0, 0x80, 0x800, 0x10000};
        if (code < kSmallestOfLength[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
        i += length;
    }
    return true;
}

// Drops spaces and tabs at both ends; text made up of nothing else becomes empty.
std::string Trimmed(const std::string& text) {
    const auto first = text.find_first_not_of(" \t");
    if (first == std::string::npos) return "";
    const auto last = text.find_last_not_of(" \t");
    return text.substr(first, last - first + 1);
}

// ASCII upper case: Windows compares file names this way, without regard to case.
std::string Folded(std::string text) {
    // Bytes outside a to z stay as they are, so the UTF-8 sequences of other letters are not
    // damaged.
    for (char& c : text) {
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    return text;
}

// Reads one list; every failure names the list and, where there is one, the line.
class ListParser {
public:
    explicit ListParser(const std::string& listName) : listName_(listName) {}

    SetupList Parse(const std::string& text) {
        // Editors that save UTF-8 may put a byte-order mark first.
        std::string::size_type start = text.starts_with(kByteOrderMark) ? sizeof kByteOrderMark - 1 : 0;
        while (start < text.size()) {
            auto end = text.find('\n', start);
            // The last line may lack a line feed; it then runs to the end of the text, and start =
            // end + 1 ends the loop.
            if (end == std::string::npos) end = text.size();
            // Counted before any check, so messages number lines from 1, and comments and empty
            // lines count as well.
            ++line_;
            std::string content = text.substr(start, end - start);
            if (!content.empty() && content.back() == '\r') content.pop_back();
            // Not quoted: the bytes would not make a readable message.
            if (!IsUtf8(content)) FailOnLine("the line is not UTF-8 text");
            ParseLine(Trimmed(content));
            start = end + 1;
        }
        // These checks must come before the values are read below, since an optional without a
        // value must not be dereferenced.
        Require(product_.name, "[Product]", "Name");
        Require(product_.version, "[Product]", "Version");
        Require(product_.folder, "[Product]", "Folder");
        Require(logName_, "[Log]", "File");
        if (list_.files.empty()) Fail("[Files] lists no file");
        list_.productName = product_.name->text;
        list_.version = product_.version->text;
        list_.folder = product_.folder->text;
        list_.logName = logName_->text;
        // FailOnLine reports line_, which by now is the last line of the list, so it is set back
        // to the line that named the log. The comparison waits until here because [Log] may stand
        // before [Files].
        line_ = logName_->line;
        if (installedNames_.count(Folded(list_.logName)) != 0) {
            FailOnLine("the log \"" + list_.logName + "\" has the name of an installed file");
        }
        return list_;
    }

private:
    // Keeps the line beside the text, so that later messages can point back to it.
    struct Value {
        std::string text;
        int line;
    };
    struct Product {
        std::optional<Value> name, version, folder;
    };

    [[noreturn]] void Fail(const std::string& reason) const {
        throw ESetupError(listName_ + ": " + reason + ".");
    }
    [[noreturn]] void FailOnLine(const std::string& reason) const {
        Fail("line " + std::to_string(line_) + ": " + reason);
    }
    void Require(const std::optional<Value>& value, const char* section, const char* key) const {
        if (!value) Fail(std::string(section) + " has no " + key + "= line");
    }

    void ParseLine(const std::string& content) {
        if (content.empty() || content.front() == ';') return;
        if (content.front() == '[') return OpenSection(content);
        // Splits at the first '=', so a value may contain further ones: Name=A=B gives the key
        // Name and the value A=B.
        const auto equals = content.find('=');
        if (equals == std::string::npos) FailOnLine("expected [Section] or key=value, found \"" + content + "\"");
        const std::string key = Trimmed(content.substr(0, equals));
        const std::string value = Trimmed(content.substr(equals + 1));
        if (key.empty()) FailOnLine("the key before '=' is empty");
        // The handlers depend on the section opened last. A key before any section header finds
        // None and is refused.
        switch (section_) {
            case Section::None: FailOnLine("\"" + key + "=\" stands before the first section");
            case Section::Product: return ProductKey(key, value);
            case Section::Files: return FileLine(key, value);
            case Section::Log: return LogKey(key, value);
        }
    }

    void OpenSection(const std::string& content) {
        if (content.back() != ']') FailOnLine("the section name \"" + content + "\" has no closing ']'");
        // The content starts with '[' and ends with ']', so it has at least two characters and the
        // length cannot wrap below zero. "[ Files ]" becomes FILES.
        const std::string name = Folded(Trimmed(content.substr(1, content.size() - 2)));
        if (name == "PRODUCT") section_ = Section::Product;
        else if (name == "FILES") section_ = Section::Files;
        else if (name == "LOG") section_ = Section::Log;
        else FailOnLine("unknown section " + content);
        // insert reports false when the folded name is already in the set, so [Files] and [FILES]
        // count as the same section.
        if (!sectionsSeen_.insert(name).second) FailOnLine("the section " + content + " appears a second time");
    }

    // Fills a slot once; a second value or an empty one is refused, which lets Require treat a
    // filled slot as a usable value.
    void Store(std::optional<Value>& slot, const std::string& key, const std::string& value) {
        if (slot) FailOnLine(key + "= appears a second time (first on line " + std::to_string(slot->line) + ")");
        if (value.empty()) FailOnLine(key + "= has no value");
        slot = Value{value, line_};
    }

    void ProductKey(const std::string& key, const std::string& value) {
        const std::string folded = Folded(key);
        if (folded == "NAME") return Store(product_.name, key, value);
        if (folded == "VERSION") return Store(product_.version, key, value);
        if (folded != "FOLDER") FailOnLine("unknown key \"" + key + "\" in [Product]");
        Store(product_.folder, key, value);
        try {
            // Called for its check alone, and the parts are dropped. MakeInstallPlan splits the
            // folder again, but a bad one is refused here, where the line number is still known.
            RelativeFolderParts(value);
        } catch (const ESetupError& problem) {
            FailOnLine(problem.Message());
        }
    }

    void LogKey(const std::string& key, const std::string& value) {
        if (Folded(key) != "FILE") FailOnLine("unknown key \"" + key + "\" in [Log]");
        Store(logName_, key, value);
        CheckName(value, "the log");
    }

    void FileLine(const std::string& stagedName, const std::string& value) {
        // Splits at the last comma, so an installed name may contain commas: "Notes, old.txt,copy"
        // gives the name "Notes, old.txt" and the action copy.
        const auto comma = value.rfind(',');
        if (comma == std::string::npos) {
            FailOnLine("expected " + stagedName + "=installed name,expand or " + stagedName + "=installed name,copy");
        }
        const std::string installedName = Trimmed(value.substr(0, comma));
        const std::string action = Folded(Trimmed(value.substr(comma + 1)));
        if (action != "EXPAND" && action != "COPY") {
            FailOnLine("the action after ',' must be expand or copy, not \"" + Trimmed(value.substr(comma + 1)) + "\"");
        }
        CheckName(stagedName, "the staged file");
        CheckName(installedName, "the installed file");
        // The sets hold folded names, so Readme.txt and README.TXT collide, while the list keeps
        // the spelling as written.
        if (!stagedNames_.insert(Folded(stagedName)).second) FailOnLine("\"" + stagedName + "\" is listed a second time");
        if (!installedNames_.insert(Folded(installedName)).second) {
            FailOnLine("two files are installed as \"" + installedName + "\"");
        }
        list_.files.push_back(
            {stagedName, installedName, action == "EXPAND" ? InstallAction::Expand : InstallAction::Copy, line_});
    }

    void CheckName(const std::string& name, const std::string& role) const {
        if (const auto problem = FileNameProblem(name)) FailOnLine(role + ": " + *problem);
    }

    // A reference, not a copy: the name must outlive the parser. ParseSetupList meets this by
    // using the parser within a single call.
    const std::string& listName_;
    int line_ = 0;
    Section section_ = Section::None;
    std::set<std::string> sectionsSeen_;
    std::set<std::string> stagedNames_;
    std::set<std::string> installedNames_;
    Product product_;
    std::optional<Value> logName_;
    SetupList list_;
};

}  // namespace

SetupList ParseSetupList(const std::string& text, const std::string& listName) {
    return ListParser(listName).Parse(text);
}

}  // namespace setup
