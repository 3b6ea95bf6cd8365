#pragma once
// Wide (UTF-16) texts of the system in the ANSI code page, the one the program's
// 8-bit texts and its ANSI calls use.
//
// The conversion never maps a character to a look-alike ("Ł" to "L"): a name
// converted that way would name another file or folder. A character the code
// page does not hold becomes "?" and the text is marked as not lossless.

#include <string>

namespace platform {

struct AnsiText {
    std::string text;  // the converted text, "?" for each character without an ANSI form
    bool lossless;     // every character converted to itself
};

AnsiText ToAnsi(const std::u16string& wide);

}  // namespace platform
