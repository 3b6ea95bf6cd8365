#include "pe/display_text.h"

#include <cstdint>

#include "pe/text_encoding.h"

namespace pe {
namespace {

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

// The length of the valid UTF-8 sequence at `at` and its code point; 0 when
// the bytes there start none (overlong forms and surrogates included).
std::size_t DecodeUtf8(std::string_view text, std::size_t at, std::uint32_t& codePoint) {
    const auto lead = static_cast<unsigned char>(text[at]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                                     : lead >= 0xF0 && lead < 0xF5     ? 4
                                                                       : 0;
    if (length == 0 || at + length > text.size()) return 0;
    codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return 0;
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    const std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint < 0xE000)) return 0;
    return length;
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
        std::uint32_t codePoint = 0;
        const std::size_t length = DecodeUtf8(text, at, codePoint);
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
