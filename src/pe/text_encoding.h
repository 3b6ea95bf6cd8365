#pragma once
// The text encodings met inside PE files and the payload table: UTF-16 (resource
// names, version strings) and Windows-1252 (the ANSI code page of the names in the
// payload table), both turned into UTF-8 for display and for POSIX file names;
// and the one UTF-8 decoder for texts given in UTF-8 (a manifest, names to write,
// texts to show), so that all of them agree on what is UTF-8.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace pe {

// One character of a UTF-8 text.
struct Utf8Character {
    std::uint32_t codePoint = 0;
    std::size_t length = 0;  // its bytes; 0 when the bytes at that place start no valid sequence
};

// The character whose sequence starts at `at` (inside `text`). Length 0 for a
// byte that starts none, a sequence cut short or broken by a byte that does not
// continue it, an overlong form, a surrogate and a value past U+10FFFF.
Utf8Character DecodeUtf8(std::string_view text, std::size_t at);

// UTF-8 to UTF-16 code units, a pair of surrogates for a character past U+FFFF;
// nothing when the text is not UTF-8 (DecodeUtf8's rule).
std::optional<std::u16string> Utf8ToUtf16(std::string_view text);

// Little-endian UTF-16 code units to UTF-8; an unpaired surrogate becomes U+FFFD.
std::string Utf16ToUtf8(std::span<const std::uint8_t> codeUnits);

// False for the five bytes Windows-1252 leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D); every other byte is a character.
bool IsWindows1252Character(unsigned char byte);

// False for the control characters (below 0x20, 0x7F) and the undefined bytes.
bool IsPrintableWindows1252(unsigned char byte);

// Windows-1252 to UTF-8; an undefined byte becomes U+FFFD.
std::string Windows1252ToUtf8(std::string_view text);

// The text with the letters of Windows-1252 in upper case (a-z, the accented
// letters, and the four whose capitals lie in 0x8A-0x9F), for
// comparing names as a case-insensitive file system does.
std::string Windows1252UpperCase(std::string_view text);

// True when both texts are equal ignoring the case of A-Z.
bool EqualIgnoringAsciiCase(std::string_view first, std::string_view second);

}  // namespace pe
