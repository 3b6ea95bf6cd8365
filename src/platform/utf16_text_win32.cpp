/*
 * Converts text both ways by calling the system twice, first to measure, then to fill a string of
 * that size.
 */
#include "platform/utf16_text.h"

#include <windows.h>

namespace platform {

std::wstring Utf16FromUtf8(const std::string& text) {
    // The system call treats a length of 0 as an error, so empty text is answered first.
    if (text.empty()) return {};
    const int bytes = static_cast<int>(text.size());
    const int units = MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(units), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), bytes, wide.data(), units);
    return wide;
}

std::string Utf8FromUtf16(const wchar_t* text, std::size_t length) {
    if (length == 0) return {};
    const int units = static_cast<int>(length);
    // Given an explicit length, the count includes no closing zero: the single unit 20AC gives 3
    // bytes.
    const int bytes = WideCharToMultiByte(CP_UTF8, 0, text, units, nullptr, 0, nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(bytes), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, units, utf8.data(), bytes, nullptr, nullptr);
    return utf8;
}

}  // namespace platform
