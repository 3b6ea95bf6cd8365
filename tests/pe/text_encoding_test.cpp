// The conversions between the encodings of names in PE files and the payload
// table: the bytes where Windows-1252 differs from Latin-1 are the ones to get right.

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

}  // namespace
