#include "pe/file_names.h"

#include "pe/text_encoding.h"

namespace pe {
namespace {

// Windows opens a device, not a file, for these names, whatever extension
// follows and whatever blanks end the part before it: CON, PRN, AUX, NUL, the
// console's own CONIN$ and CONOUT$, CLOCK$, and COM and LPT with a digit 0-9 or
// one of the superscript digits of Windows-1252 (0xB9, 0xB2, 0xB3 for 1, 2, 3).
bool IsReservedDeviceName(std::string_view name) {
    std::string stem = Windows1252UpperCase(name.substr(0, name.find('.')));
    while (!stem.empty() && stem.back() == ' ') stem.pop_back();
    for (const char* device : {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$", "CLOCK$"})
        if (stem == device) return true;
    if (stem.size() != 4 || !(stem.starts_with("COM") || stem.starts_with("LPT"))) return false;
    const auto digit = static_cast<unsigned char>(stem[3]);
    return (digit >= '0' && digit <= '9') || digit == 0xB9 || digit == 0xB2 || digit == 0xB3;
}

}  // namespace

std::string FileNameFault(std::string_view name) {
    if (name.empty()) return "is empty";
    if (name.size() > MaxFileNameLength) return "is longer than " + std::to_string(MaxFileNameLength) + " characters";
    if (name == "." || name == "..") return "names a folder, not a file";
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '/') return "has a folder part";
        if (c == ':') return "has a drive or stream part";
        if (!IsPrintableWindows1252(byte)) return "holds a control character";
        if (std::string_view("<>\"|?*").find(c) != std::string_view::npos)
            return "holds a character Windows forbids in file names";
    }
    if (name.back() == '.' || name.back() == ' ') return "ends with a dot or a blank, which Windows drops";
    if (IsReservedDeviceName(name)) return "is the name of a Windows device";
    return "";
}

}  // namespace pe
