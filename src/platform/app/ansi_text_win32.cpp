#include "platform/app/ansi_text.h"

#include <windows.h>

namespace platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 code units");

AnsiText ToAnsi(const std::u16string& wide) {
    if (wide.empty()) return {"", true};
    const auto* const source = reinterpret_cast<const wchar_t*>(wide.data());
    const int sourceLength = static_cast<int>(wide.size());
    // Where the ANSI code page is UTF-8 it holds every character but a lone
    // surrogate, which then fails the conversion; it takes neither the best-fit
    // flag nor a default character.
    const bool utf8 = GetACP() == CP_UTF8;
    const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
    const char* const defaultChar = utf8 ? nullptr : "?";
    const int size = WideCharToMultiByte(CP_ACP, flags, source, sourceLength, nullptr, 0, defaultChar, nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    // Every character that took the default one is reported.
    BOOL usedDefault = FALSE;
    const int converted = WideCharToMultiByte(CP_ACP, flags, source, sourceLength, text.data(), size, defaultChar,
                                              utf8 ? nullptr : &usedDefault);
    text.resize(static_cast<std::size_t>(converted));
    return {text, converted != 0 && !usedDefault};
}

}  // namespace platform
