#pragma once
// Conversion between UTF-8, the texts of a program that keeps its paths and
// messages in UTF-8 (the sample Setup.exe, hzl.exe), and UTF-16, the texts of the Windows
// wide API. Windows only.
//
// A byte sequence that is not UTF-8 becomes U+FFFD, and an unpaired surrogate
// likewise; nothing fails. Setup.lst is checked for UTF-8 before its names are
// used, and the system's own answers are whole UTF-16.

#include <cstddef>
#include <string>

namespace platform {

std::wstring Utf16FromUtf8(const std::string& text);
std::string Utf8FromUtf16(const wchar_t* text, std::size_t length);
inline std::string Utf8FromUtf16(const std::wstring& text) { return Utf8FromUtf16(text.data(), text.size()); }

}  // namespace platform
