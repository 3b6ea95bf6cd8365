#include "pe/display_text.h"

#include <cstdint>

#include "pe/text_encoding.h"

namespace pe {
namespace {

// Writes exactly `digits` digits, the highest first: 0x202E with 4 digits is shifted by 12, 8, 4
// and 0. Higher bits of `value` would be dropped.
void AppendEscape(std::string& text, const char* prefix, std::uint32_t value, int digits) {
    static const char hex[] = "0123456789ABCDEF";
    text += prefix;
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) text += hex[value >> shift & 15];
}

// The marks that reorder text (embeddings, overrides, isolates, and the
// left-to-right, right-to-left and Arabic letter marks, which are invisible) and
// the line and paragraph separators, which break the line.
bool IsReorderingOrBreaking(std::uint32_t codePoint) {
    return (codePoint >= 0x202A && codePoint <= 0x202E) || (codePoint >= 0x2066 && codePoint <= 0x2069) ||
           codePoint == 0x200E || codePoint == 0x200F || codePoint == 0x061C || codePoint == 0x2028 ||
           codePoint == 0x2029;
}

}  // namespace

std::string ShownAnsi(std::string_view text) {
    std::string shown;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (!IsPrintableWindows1252(byte))
            AppendEscape(shown, "\\x", byte, 2);
        else
            shown += Windows1252ToUtf8(std::string_view(&c, 1));
    }
    return shown;
}

std::string QuotedAnsi(std::string_view text) {
    std::string quoted(1, '"');
    quoted += ShownAnsi(text);
    quoted += '"';
    return quoted;
}

std::string ShownUtf8(std::string_view text) {
    std::string shown;
    for (std::size_t at = 0; at < text.size();) {
        const auto [codePoint, length] = DecodeUtf8(text, at);
        if (length == 0) {
            AppendEscape(shown, "\\x", static_cast<unsigned char>(text[at]), 2);
            ++at;
            continue;
        }
        if (codePoint < 0x20 || (codePoint >= 0x7F && codePoint < 0xA0))
            AppendEscape(shown, "\\x", codePoint, 2);
        else if (IsReorderingOrBreaking(codePoint))
            AppendEscape(shown, "\\u", codePoint, 4);
        else
            shown.append(text.substr(at, length));
        at += length;
    }
    return shown;
}

}  // namespace pe
