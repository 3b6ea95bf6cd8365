// Texts from a file on their way to a terminal: whatever could steer it (escape
// sequences, bells, line breaks, reordering marks) or is no text at all arrives
// as a visible escape, and ordinary text, accents included, as it is.
#include <gtest/gtest.h>

#include "pe/display_text.h"

namespace {

TEST(DisplayText, AnsiTextKeepsItsCharactersAndEscapesControls) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {".rsrc", ".rsrc"},
        {"Read\xE9.txt", "Read\u00E9.txt"},
        {"\x80uro", "\u20ACuro"},
        {"\x1B[2J", "\\x1B[2J"},
        {"a\rb\nc\td", "a\\x0Db\\x0Ac\\x09d"},
        {"\x7F\x81\x8D\x8F\x90\x9D", "\\x7F\\x81\\x8D\\x8F\\x90\\x9D"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(pe::ShownAnsi(c.text), c.shown);
    }
    EXPECT_EQ(pe::QuotedAnsi(std::string("a\0b", 3)), "\"a\\x00b\"");
}

TEST(DisplayText, Utf8TextKeepsItsCharactersAndEscapesControlsAndBrokenBytes) {
    const struct {
        const char* text;
        const char* shown;
    } cases[] = {
        {"Vendra 1.0", "Vendra 1.0"},
        {"Gr\u00FC\u00DFe \u4E2D \U0001F600", "Gr\u00FC\u00DFe \u4E2D \U0001F600"},
        {"\x1B]0;title\x07", "\\x1B]0;title\\x07"},
        {"\u0085\u009B", "\\x85\\x9B"},                  // C1 controls, as UTF-8
        {"abc\u202Etxt.exe", "abc\\u202Etxt.exe"},       // right-to-left override
        {"\u2066x\u2069", "\\u2066x\\u2069"},
        {"a\x7F", "a\\x7F"},                          // DEL
        // Embeddings and the left-to-right override, each.
        {"\u202Ax\u202Bx\u202Cx\u202D", "\\u202Ax\\u202Bx\\u202Cx\\u202D"},
        {"\u200Ex\u200Fx\u061C", "\\u200Ex\\u200Fx\\u061C"},  // invisible direction marks
        {"a\u2028b\u2029c", "a\\u2028b\\u2029c"},      // line and paragraph separators
        {"\xFF\xC3", "\\xFF\\xC3"},                      // no valid sequence
        {"\xC0\xAF", "\\xC0\\xAF"},                      // overlong '/'
        {"\xED\xA0\x80", "\\xED\\xA0\\x80"},             // a surrogate
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        EXPECT_EQ(pe::ShownUtf8(c.text), c.shown);
    }
}

}  // namespace
