#pragma once
// Texts taken from a file (section names, resource names, version strings,
// payload table fields), made safe to show on a terminal or in a message: every
// character that could move the cursor, change colours, reorder the line or is
// no character at all is written as an escape instead, the same way for all of
// them. Control characters (C0, DEL, C1) and bytes that are not text become
// \xNN, the characters that reorder text (U+202A-202E, U+2066-2069, the marks
// U+200E, U+200F and U+061C) or break the line (U+2028, U+2029) \uNNNN.
// The result is UTF-8.

#include <string>
#include <string_view>

namespace pe {

// A Windows-1252 text (payload table fields, section names).
std::string ShownAnsi(std::string_view text);
// The same inside double quotes.
std::string QuotedAnsi(std::string_view text);

// A UTF-8 text (resource names and version strings, turned from UTF-16); a
// byte that starts no valid sequence is shown as \xNN.
std::string ShownUtf8(std::string_view text);

}  // namespace pe
