#include "pe/text_encoding.h"

#include "pe/little_endian.h"

namespace pe {
namespace {

// Does not check for surrogates or an upper limit; the callers replace lone surrogates beforehand.
// U+20AC takes the three-byte branch and gives E2 82 AC.
void AppendUtf8(std::string& text, std::uint32_t codePoint) {
    if (codePoint < 0x80) {
        text += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        text += static_cast<char>(0xC0 | codePoint >> 6);
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        text += static_cast<char>(0xE0 | codePoint >> 12);
        text += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        text += static_cast<char>(0xF0 | codePoint >> 18);
        text += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        text += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

constexpr std::uint32_t ReplacementCharacter = 0xFFFD;

// The code points of 0x80 to 0x9F, where Windows-1252 differs from Latin-1; 0
// where it defines no character.
constexpr std::uint16_t HighControlRange[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

}  // namespace

Utf8Character DecodeUtf8(std::string_view text, std::size_t at) {
    const auto lead = static_cast<unsigned char>(text[at]);
    const std::size_t length = lead < 0x80                    ? 1
                               : lead >= 0xC2 && lead < 0xE0 ? 2
                               : lead >= 0xE0 && lead < 0xF0 ? 3
                               : lead >= 0xF0 && lead < 0xF5 ? 4
                                                             : 0;
    if (length == 0 || length > text.size() - at) return {};
    std::uint32_t codePoint = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(text[at + i]);
        if ((next & 0xC0) != 0x80) return {};
        codePoint = codePoint << 6 | (next & 0x3F);
    }
    // The smallest code point each length may carry: anything below is an overlong form.
    constexpr std::uint32_t smallest[] = {0, 0, 0x80, 0x800, 0x10000};
    if (codePoint < smallest[length] || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint < 0xE000)) return {};
    return {codePoint, length};
}

std::optional<std::u16string> Utf8ToUtf16(std::string_view text) {
    std::u16string units;
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Character character = DecodeUtf8(text, at);
        if (character.length == 0) return std::nullopt;
        if (character.codePoint >= 0x10000) {
            units += static_cast<char16_t>(0xD800 + ((character.codePoint - 0x10000) >> 10));
            units += static_cast<char16_t>(0xDC00 + ((character.codePoint - 0x10000) & 0x3FF));
        } else {
            units += static_cast<char16_t>(character.codePoint);
        }
        at += character.length;
    }
    return units;
}

std::string Utf16ToUtf8(std::span<const std::uint8_t> codeUnits) {
    std::string text;
    const std::size_t count = codeUnits.size() / 2;
    for (std::size_t i = 0; i < count; ++i) {
        const std::uint32_t unit = GetU16(codeUnits, 2 * i);
        if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count) {
            const std::uint32_t next = GetU16(codeUnits, 2 * i + 2);
            if (next >= 0xDC00 && next < 0xE000) {
                AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                ++i;
                continue;
            }
        }
        AppendUtf8(text, unit >= 0xD800 && unit < 0xE000 ? ReplacementCharacter : unit);
    }
    return text;
}

bool IsWindows1252Character(unsigned char byte) {
    return byte < 0x80 || byte > 0x9F || HighControlRange[byte - 0x80] != 0;
}

// The space and the no-break space 0xA0 both count as printable.
bool IsPrintableWindows1252(unsigned char byte) { return byte >= 0x20 && byte != 0x7F && IsWindows1252Character(byte); }

std::string Windows1252ToUtf8(std::string_view text) {
    std::string result;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x80 && byte <= 0x9F)
            AppendUtf8(result, IsWindows1252Character(byte) ? HighControlRange[byte - 0x80] : ReplacementCharacter);
        else
            AppendUtf8(result, byte);
    }
    return result;
}

std::string Windows1252UpperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) {
        const auto byte = static_cast<unsigned char>(c);
        // 0xF7 is the division sign, which would otherwise become the multiplication sign 0xD7.
        // The sharp s, 0xDF, lies below the range and stays as it is.
        if ((byte >= 'a' && byte <= 'z') || (byte >= 0xE0 && byte <= 0xFE && byte != 0xF7))
            c = static_cast<char>(byte - 0x20);
        else if (byte == 0x9A || byte == 0x9C || byte == 0x9E)  // s, oe, z with their marks
            c = static_cast<char>(byte - 0x10);
        else if (byte == 0xFF)  // y with diaeresis
            c = static_cast<char>(0x9F);
    }
    return result;
}

bool EqualIgnoringAsciiCase(std::string_view first, std::string_view second) {
    // Besides being a quick answer, this keeps the index valid for both texts.
    if (first.size() != second.size()) return false;
    for (std::size_t i = 0; i < first.size(); ++i) {
        auto a = static_cast<unsigned char>(first[i]);
        auto b = static_cast<unsigned char>(second[i]);
        // Bytes from 0x80 up are left alone, so accented letters match only when identical, unlike
        // in Windows1252UpperCase.
        if (a >= 'a' && a <= 'z') a = static_cast<unsigned char>(a - 0x20);
        if (b >= 'a' && b <= 'z') b = static_cast<unsigned char>(b - 0x20);
        if (a != b) return false;
    }
    return true;
}

}  // namespace pe
