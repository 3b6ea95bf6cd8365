#pragma once
// The text encodings met inside PE files and the payload table: UTF-16 (resource
// names, version strings) and Windows-1252 (the ANSI code page of the names in the
// payload table), both turned into UTF-8 for display and for POSIX file names.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace pe {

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
