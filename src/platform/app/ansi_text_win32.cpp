#include "platform/app/ansi_text.h"

#include <windows.h>

namespace platform {

static_assert(sizeof(wchar_t) == sizeof(char16_t), "Windows' wide characters are UTF-16 code units");

AnsiText ToAnsi(const std::u16string& wide) {
    if (wide.empty()) return {"", true};
    const auto* const source = reinterpret_cast<const wchar_t*>(wide.data());
    const int sourceLength = static_cast<int>(wide.size());
    // No best-fit mapping, and a report of every character that took the default one.
    const int size = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, source, sourceLength, nullptr, 0,
                                         "?", nullptr);
    std::string text(static_cast<std::size_t>(size), '\0');
    BOOL usedDefault = FALSE;
    const int converted = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, source, sourceLength, text.data(),
                                              size, "?", &usedDefault);
    text.resize(static_cast<std::size_t>(converted));
    return {text, converted != 0 && !usedDefault};
}

}  // namespace platform
