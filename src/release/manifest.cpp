#include "release/manifest.h"

#include <algorithm>
#include <set>
#include <string_view>

#include "pe/file_names.h"
#include "pe/payload_table.h"
#include "pe/pe_error.h"
#include "pe/text_encoding.h"
#include "system/build_system.h"
#include "system/hzl_error.h"

namespace hzl {
namespace {

constexpr const char* SetupContainer = "Setup.ex_";
constexpr const char* SetupProgram = "Setup.exe";

// The words the resource compiler takes as keywords where a resource name stands,
// and the names its preprocessor defines (each becomes the number 1): a resource
// script names the resources in upper case, so a name is compared in upper case.
constexpr std::string_view ResourceScriptWords[] = {
    "ACCELERATORS", "ALT", "ANICURSOR", "ANIICON", "ASCII", "AUTO3STATE", "AUTOCHECKBOX", "AUTORADIOBUTTON",
    "BEDIT", "BEGIN", "BITMAP", "BLOCK", "BUTTON", "CAPTION", "CHARACTERISTICS", "CHECKBOX", "CHECKED", "CLASS",
    "COMBOBOX", "CONTROL", "CTEXT", "CURSOR", "DEFPUSHBUTTON", "DIALOG", "DIALOGEX", "DISCARDABLE", "DLGINCLUDE",
    "DLGINIT", "EDITTEXT", "END", "EXSTYLE", "FILEFLAGS", "FILEFLAGSMASK", "FILEOS", "FILESUBTYPE", "FILETYPE",
    "FILEVERSION", "FIXED", "FONT", "FONTDIR", "GRAYED", "GROUPBOX", "GROUP_CURSOR", "GROUP_ICON", "HEDIT", "HELP",
    "HTML", "ICON", "IEDIT", "IMPURE", "INACTIVE", "LANGUAGE", "LISTBOX", "LOADONCALL", "LTEXT", "MANIFEST", "MENU",
    "MENUBARBREAK", "MENUBREAK", "MENUEX", "MENUITEM", "MESSAGETABLE", "MOVEABLE", "NOINVERT", "NOT", "OWNERDRAW",
    "PLUGPLAY", "POPUP", "PRELOAD", "PRODUCTVERSION", "PURE", "PUSHBOX", "PUSHBUTTON", "RADIOBUTTON", "RCDATA",
    "RTEXT", "SCROLLBAR", "SEPARATOR", "SHIFT", "STATE3", "STRINGTABLE", "STYLE", "TOOLBAR", "USERBUTTON", "VALUE",
    "VERSION", "VERSIONINFO", "VIRTKEY", "VXD",
    "RC_INVOKED", "WIN32", "WINNT"};

std::string AsciiUpperCase(std::string_view text) {
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// The manifest's text as UTF-8, its byte-order mark taken off; UTF-16 with a
// byte-order mark is turned into UTF-8 (a broken surrogate pair into U+FFFD,
// which no name can hold). Empty `fault` when it could be read.
std::string DecodeText(std::span<const std::uint8_t> bytes, std::string& fault) {
    const auto starts = [&](std::initializer_list<std::uint8_t> mark) {
        return bytes.size() >= mark.size() && std::equal(mark.begin(), mark.end(), bytes.begin());
    };
    if (starts({0xFF, 0xFE, 0x00, 0x00}) || starts({0x00, 0x00, 0xFE, 0xFF})) {
        fault = "the manifest is UTF-32 text; save it as UTF-8 (or UTF-16)";
        return {};
    }
    const bool littleEndian = starts({0xFF, 0xFE});
    if (!littleEndian && !starts({0xFE, 0xFF})) {
        const std::size_t skip = starts({0xEF, 0xBB, 0xBF}) ? 3 : 0;
        return std::string(reinterpret_cast<const char*>(bytes.data()) + skip, bytes.size() - skip);
    }
    if (bytes.size() % 2 != 0) {
        fault = "the manifest is UTF-16 text with an odd number of bytes (cut short?)";
        return {};
    }
    std::vector<std::uint8_t> units(bytes.begin() + 2, bytes.end());
    if (!littleEndian)
        for (std::size_t i = 0; i + 1 < units.size(); i += 2) std::swap(units[i], units[i + 1]);
    return pe::Utf16ToUtf8(units);
}

// The Windows-1252 byte of a code point; false when the code page has none.
bool Windows1252Byte(std::uint32_t code, char& byte) {
    if (code < 0x80 || (code >= 0xA0 && code <= 0xFF)) {
        byte = static_cast<char>(code);
        return true;
    }
    for (unsigned candidate = 0x80; candidate <= 0x9F; ++candidate) {
        if (!pe::IsWindows1252Character(static_cast<unsigned char>(candidate))) continue;
        const std::string utf8 = pe::Windows1252ToUtf8(std::string(1, static_cast<char>(candidate)));
        if (pe::DecodeUtf8(utf8, 0).codePoint == code) {
            byte = static_cast<char>(candidate);
            return true;
        }
    }
    return false;
}

std::string CodePointName(std::uint32_t code) {
    static const char digits[] = "0123456789ABCDEF";
    std::string name = "U+";
    for (int shift = code > 0xFFFF ? 20 : 12; shift >= 0; shift -= 4) name += digits[code >> shift & 15];
    return name;
}

// Why `name` cannot be a row's file name (empty when it can); `ansi` gets its
// Windows-1252 spelling.
std::string FileNameFault(std::string_view name, std::string& ansi) {
    ansi.clear();
    for (std::size_t at = 0; at < name.size();) {
        const auto [code, length] = pe::DecodeUtf8(name, at);
        if (length == 0) return "is not UTF-8 text";
        at += length;
        char byte = 0;
        if (!Windows1252Byte(code, byte))
            return "holds the character " + CodePointName(code) + ", which is not in the ANSI code page (Windows-1252)";
        if (std::string_view(";[]@#").find(byte) != std::string_view::npos)
            return std::string("holds ") + byte + ", which the build's lists and generated files cannot carry";
        ansi += byte;
    }
    const std::string fault = pe::FileNameFault(ansi);
    if (!fault.empty()) return fault;
    if (pe::Windows1252UpperCase(ansi) == pe::Windows1252UpperCase(SetupProgram))
        return "is the name the program gives the setup program it unpacks from \"Setup.ex_\"";
    return "";
}

std::string ResourceNameFault(std::string_view name) {
    const bool letterFirst = (name[0] >= 'A' && name[0] <= 'Z') || (name[0] >= 'a' && name[0] <= 'z');
    const bool rest = std::all_of(name.begin(), name.end(), [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    });
    if (!letterFirst || !rest) return "is not a letter followed by letters, digits or underscores";
    if (name.size() > pe::MaxResourceNameLength)
        return "is longer than " + std::to_string(pe::MaxResourceNameLength) + " characters";
    const std::string upper = AsciiUpperCase(name);
    for (const std::string_view word : ResourceScriptWords)
        if (upper == word) return "is a word the resource compiler reads as a keyword or a defined name";
    return "";
}

// Why a source path cannot be written into the resource script or the build's
// lists (empty when it can).
std::string SourceFault(std::string_view source) {
    for (const char c : source) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) return "holds a control character";
        if (std::string_view("\"\\;[]@#").find(c) != std::string_view::npos)
            return std::string("holds ") + c + ", which the resource script or the build's lists cannot carry";
    }
    return "";
}

// The first byte of the line that cannot stand in a manifest; npos when none.
std::size_t ForbiddenByte(std::string_view line) {
    for (std::size_t i = 0; i < line.size(); ++i) {
        const auto byte = static_cast<unsigned char>(line[i]);
        if ((byte < 0x20 && byte != '\t') || byte == 0x7F) return i;
    }
    return std::string_view::npos;
}

// The line's fields, separated by blanks; a field that starts with a double quote
// runs to the next one, holds what lies between them and ends the field. `fault`
// says why the line cannot be split (empty when it can).
std::vector<std::string_view> Fields(std::string_view line, std::string& fault) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        while (at < line.size() && IsBlank(line[at])) ++at;
        if (at == line.size()) return fields;
        if (line[at] != '"') {
            const std::size_t start = at;
            while (at < line.size() && !IsBlank(line[at])) ++at;
            fields.push_back(line.substr(start, at - start));
            continue;
        }
        const std::size_t close = line.find('"', at + 1);
        if (close == std::string_view::npos) {
            fault = "the double quote at column " + std::to_string(at + 1) + " has no closing one";
            return {};
        }
        if (close + 1 < line.size() && !IsBlank(line[close + 1])) {
            fault = "the quoted field that ends at column " + std::to_string(close + 1) +
                    " is not followed by a blank";
            return {};
        }
        fields.push_back(line.substr(at + 1, close - at - 1));
        at = close + 1;
    }
}

std::string CompanyNameFault(std::string_view name) {
    if (name.empty()) return "is empty";
    if (name.size() > MaxCompanyNameLength) return "is longer than " + std::to_string(MaxCompanyNameLength) + " characters";
    for (const char c : name)
        if (c < 0x20 || c > 0x7E) return "holds a character outside printable ASCII";
    return "";
}

class ManifestReader {
public:
    explicit ManifestReader(Manifest& manifest) : manifest_(manifest) {}

    void Read(std::string_view text) {
        unsigned lineNumber = 0;
        for (std::size_t start = 0; start < text.size();) {
            ++lineNumber;
            std::size_t end = text.find('\n', start);
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            start = end + 1;
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (const std::size_t bad = ForbiddenByte(line); bad != std::string_view::npos) {
                static const char digits[] = "0123456789ABCDEF";
                const auto byte = static_cast<unsigned char>(line[bad]);
                Fault(lineNumber, std::string(byte == 0 ? "a NUL byte" : "the control byte 0x") +
                                      (byte == 0 ? "" : std::string{digits[byte >> 4], digits[byte & 15]}) +
                                      " at column " + std::to_string(bad + 1) +
                                      ", which no manifest holds (is it UTF-16 without a byte-order mark?)");
                return;
            }
            for (std::size_t at = 0; at < line.size();) {
                const std::size_t length = pe::DecodeUtf8(line, at).length;
                if (length == 0) {
                    Fault(lineNumber, "bytes that are not UTF-8 text at column " + std::to_string(at + 1) +
                                          "; save the manifest as UTF-8");
                    return;
                }
                at += length;
            }
            ReadLine(line, lineNumber);
        }
        if (manifest_.faults.empty() && manifest_.productName.empty())
            Fault(1, "the manifest names no product: add the line \"product NAME\" before the rows "
                     "(the sample's is \"product Vendra\")");
        if (manifest_.companyName.empty()) manifest_.companyName = manifest_.productName;
        if (manifest_.faults.empty() && manifest_.rows.empty()) Fault(1, "the manifest has no rows");
        if (manifest_.faults.empty()) {
            try {
                pe::EncodeTable(PlacedTableOf(manifest_));
            } catch (const pe::EPeError& tooLarge) {
                Fault(manifest_.rows.back().line, tooLarge.Message());
            }
        }
        if (manifest_.faults.empty() && !setupSeen_)
            Fault(1, "no row gives the setup program: a packed row with the file name \"Setup.ex_\"");
    }

private:
    void Fault(unsigned line, const std::string& reason) {
        manifest_.faults.push_back(manifest_.path + ":" + std::to_string(line) + ": " + reason);
    }

    // A line "product NAME" or "company NAME", before the rows.
    void ReadNameLine(const std::vector<std::string_view>& fields, std::string_view text, unsigned lineNumber) {
        const bool product = fields[0] == "product";
        if (fields.size() != 2) {
            Fault(lineNumber, "the line " + std::string(fields[0]) +
                                  " NAME has one name, in double quotes when it holds blanks: " + std::string(text));
            return;
        }
        std::string& name = product ? manifest_.productName : manifest_.companyName;
        const std::string fault = product ? ProductNameFault(fields[1]) : CompanyNameFault(fields[1]);
        if (!manifest_.rows.empty() || rowsRefused_)
            Fault(lineNumber, "the line " + std::string(fields[0]) + " comes before the rows");
        else if (!name.empty())
            Fault(lineNumber, "the " + std::string(fields[0]) + " is named twice");
        else if (!fault.empty())
            Fault(lineNumber, "the " + std::string(fields[0]) + " name " + std::string(fields[1]) + " " + fault);
        else
            name = fields[1];
    }

    void ReadLine(std::string_view line, unsigned lineNumber) {
        const std::size_t first = line.find_first_not_of(" \t");
        if (first == std::string_view::npos || line[first] == '#') return;
        const std::string text(line.substr(first));
        std::string splitFault;
        const std::vector<std::string_view> fields = Fields(line, splitFault);
        if (!splitFault.empty()) {
            Fault(lineNumber, splitFault + ": " + text);
            rowsRefused_ = true;
            return;
        }
        if ((fields[0] == "product" || fields[0] == "company") && fields.size() != 4) {
            ReadNameLine(fields, text, lineNumber);
            return;
        }
        if (fields.size() != 4) {
            Fault(lineNumber, "a row needs RESOURCE FILE-NAME STORED SOURCE, separated by blanks "
                              "(a name with blanks in double quotes): " + text);
            rowsRefused_ = true;
            return;
        }
        ManifestRow row{std::string(fields[0]), std::string(fields[1]), "", fields[2] == "packed",
                        std::string(fields[3]), lineNumber};
        const std::size_t faultsBefore = manifest_.faults.size();
        if (const std::string fault = ResourceNameFault(row.resourceName); !fault.empty())
            Fault(lineNumber, "the resource name " + row.resourceName + " " + fault);
        else if (!resourceNames_.insert(AsciiUpperCase(row.resourceName)).second)
            Fault(lineNumber, "the resource name " + row.resourceName +
                                  " is used twice (names are compared without regard to case)");
        if (const std::string fault = FileNameFault(row.fileName, row.ansiFileName); !fault.empty())
            Fault(lineNumber, "the file name " + row.fileName + " " + fault);
        else if (!fileNames_.insert(pe::Windows1252UpperCase(row.ansiFileName)).second)
            Fault(lineNumber, "the file name " + row.fileName +
                                  " is used twice (Windows compares file names without regard to case)");
        if (!row.packed && fields[2] != "plain")
            Fault(lineNumber, "STORED is packed or plain, not " + std::string(fields[2]));
        if (const std::string fault = SourceFault(row.source); !fault.empty())
            Fault(lineNumber, "the source " + row.source + " " + fault);
        if (pe::Windows1252UpperCase(row.ansiFileName) == pe::Windows1252UpperCase(SetupContainer)) {
            setupSeen_ = true;
            if (!row.packed && fields[2] == "plain")
                Fault(lineNumber, "the setup program \"" + row.fileName + "\" must be packed, not plain");
        }
        if (manifest_.rows.size() == pe::MaxPayloadRows && manifest_.faults.size() == faultsBefore)
            Fault(lineNumber, "more than " + std::to_string(pe::MaxPayloadRows) + " rows");
        if (manifest_.faults.size() == faultsBefore) manifest_.rows.push_back(std::move(row));
        else rowsRefused_ = true;
    }

    Manifest& manifest_;
    std::set<std::string> resourceNames_;
    std::set<std::string> fileNames_;
    bool setupSeen_ = false;
    bool rowsRefused_ = false;  // a row was seen, though refused
};

}  // namespace

std::string ProductNameFault(std::string_view name) {
    const auto letterOrDigit = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
    };
    if (name.empty()) return "is empty";
    if (name.size() > MaxProductNameLength) return "is longer than " + std::to_string(MaxProductNameLength) + " characters";
    for (const char c : name)
        if (!letterOrDigit(c) && std::string_view(" -_.+()").find(c) == std::string_view::npos)
            return "holds a character other than A-Z, a-z, 0-9, blank and - _ . + ( )";
    if (!letterOrDigit(name.front())) return "does not start with a letter or a digit";
    if (name.back() == ' ' || name.back() == '.') return "ends with a blank or a dot, which Windows drops from folder names";
    return "";
}

Manifest ParseManifest(std::span<const std::uint8_t> bytes, const std::string& path) {
    Manifest manifest;
    manifest.path = path;
    std::string fault;
    const std::string text = DecodeText(bytes, fault);
    if (!fault.empty()) {
        manifest.faults.push_back(path + ":1: " + fault);
        return manifest;
    }
    ManifestReader(manifest).Read(text);
    if (manifest.Refused()) manifest.rows.clear();
    return manifest;
}

Manifest ReadManifest(const std::string& path) {
    try {
        InputFile file = InputFile::Open(path);
        if (file.Size() > MaxManifestSize)
            throw EHzlError("the manifest holds " + std::to_string(file.Size()) + " bytes, more than a manifest can (" +
                            std::to_string(MaxManifestSize) + ")");
        std::vector<std::uint8_t> bytes(static_cast<std::size_t>(file.Size()) + 1);
        bytes.resize(file.Read(bytes.data(), bytes.size()));
        if (bytes.size() > MaxManifestSize) throw EHzlError("the manifest grew while it was read");
        return ParseManifest(bytes, path);
    } catch (const EHzlError& failure) {
        Manifest manifest;
        manifest.path = path;
        manifest.faults.push_back(path + ": " + failure.Message());
        return manifest;
    }
}

pe::PlacedTable PlacedTableOf(const Manifest& manifest) {
    pe::PlacedTable table{manifest.productName, {}};
    for (const ManifestRow& row : manifest.rows) table.rows.push_back({row.resourceName, row.ansiFileName});
    return table;
}

std::string RowPlace(const Manifest& manifest, const ManifestRow& row) {
    return manifest.path + ":" + std::to_string(row.line) + ": ";
}

}  // namespace hzl
