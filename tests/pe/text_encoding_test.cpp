// The conversions between the encodings of names in PE files and the payload
// table: the bytes where Windows-1252 differs from Latin-1 are the ones to get
// right; and the UTF-8 decoder that the manifest, the resource writer and the
// escaping share, at the edges of what UTF-8 allows.

#include <gtest/gtest.h>

#include "pe/text_encoding.h"

namespace {

TEST(TextEncoding, Windows1252BecomesUtf8) {
    const struct {
        const char* ansi;
        const char* utf8;
    } cases[] = {
        {"Setup.ex_", "Setup.ex_"},
        {"Caf\xE9", "Caf\u00E9"},
        {"\x80 \x9F \x8A", "\u20AC \u0178 \u0160"},  // euro sign, Y and S with their marks
        {"\x81\x8D\x8F\x90\x9D", "\uFFFD\uFFFD\uFFFD\uFFFD\uFFFD"},  // undefined in the code page
        {"\xFF", "\u00FF"},
    };
    for (const auto& c : cases) EXPECT_EQ(pe::Windows1252ToUtf8(c.ansi), c.utf8) << c.ansi;
    EXPECT_FALSE(pe::IsWindows1252Character(0x81));
    EXPECT_TRUE(pe::IsWindows1252Character(0x80));
}

TEST(TextEncoding, UpperCaseFoldsTheLettersOfTheCodePage) {
    EXPECT_EQ(pe::Windows1252UpperCase("setup.ex_"), "SETUP.EX_");
    EXPECT_EQ(pe::Windows1252UpperCase("\xE9\xF7\xFF\x9A\x9C\x9E"), "\xC9\xF7\x9F\x8A\x8C\x8E");  // the division sign stays
    EXPECT_TRUE(pe::EqualIgnoringAsciiCase("Test1", "TEST1"));
    EXPECT_FALSE(pe::EqualIgnoringAsciiCase("Test1", "TEST10"));
}

TEST(TextEncoding, Utf16BecomesUtf8WithSurrogatePairs) {
    const std::uint8_t text[] = {'A', 0, 0xE9, 0, 0xAC, 0x20, 0x3D, 0xD8, 0x00, 0xDE, 0x00, 0xD8};
    // A, e acute, euro sign, U+1F600 from a surrogate pair, and an unpaired high surrogate.
    EXPECT_EQ(pe::Utf16ToUtf8(text), "A\u00E9\u20AC\U0001F600\uFFFD");
}

TEST(TextEncoding, Utf8DecodesValidSequencesAndRefusesTheRest) {
    const struct {
        const char* text;
        std::uint32_t codePoint;
        std::size_t length;  // 0: refused
    } cases[] = {
        {"A", 'A', 1},
        {"\xC2\x80", 0x80, 2},                // the smallest two-byte character
        {"\xE2\x82\xAC!", 0x20AC, 3},         // euro sign, then more text
        {"\xEF\xBF\xBF", 0xFFFF, 3},
        {"\xF0\x9F\x98\x80", 0x1F600, 4},
        {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},   // the last code point
        {"\x80", 0, 0},                        // a lone continuation byte
        {"\xC0\xAF", 0, 0},                    // overlong '/', two bytes
        {"\xE0\x80\xAF", 0, 0},               // overlong '/', three bytes
        {"\xF0\x82\x82\xAC", 0, 0},           // overlong euro sign, four bytes
        {"\xED\xA0\x80", 0, 0},               // a surrogate
        {"\xF4\x90\x80\x80", 0, 0},           // past U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},           // a lead byte UTF-8 never uses
        {"\xE2\x82", 0, 0},                    // cut short
        {"\xE2(\xAC", 0, 0},                   // broken by a byte that does not continue it
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        const pe::Utf8Character character = pe::DecodeUtf8(c.text, 0);
        EXPECT_EQ(character.length, c.length);
        if (c.length != 0) {
            EXPECT_EQ(character.codePoint, c.codePoint);
        }
    }
    // A sequence is read from where it starts, not from the start of the text.
    EXPECT_EQ(pe::DecodeUtf8("a\xC3\xA9", 1).codePoint, 0xE9u);
    EXPECT_EQ(pe::DecodeUtf8("a\xC3", 1).length, 0u);
}

TEST(TextEncoding, Utf8BecomesUtf16WithSurrogatePairs) {
    EXPECT_EQ(pe::Utf8ToUtf16("A\u00E9\u20AC\U0001F600"), std::u16string(u"A\u00E9\u20AC\U0001F600"));
    EXPECT_EQ(pe::Utf8ToUtf16(""), std::u16string());
    EXPECT_EQ(pe::Utf8ToUtf16("ok\xED\xA0\x80"), std::nullopt);  // a surrogate written as UTF-8
    EXPECT_EQ(pe::Utf8ToUtf16("ok\xC3"), std::nullopt);
}

}  // namespace
