#pragma once
// Path separators in an ANSI path, found character by character.
//
// On a double-byte code page (932 Japanese, 936, 949, 950) the second byte of a
// character may be 0x5C, the backslash: in code page 932 "表" is 0x95 0x5C. Such
// a byte belongs to its character and separates nothing.

#include <cstddef>
#include <string>
#include <vector>

namespace platform {

// Whether a byte starts a two-byte character in the code page in use.
using LeadByteTest = bool (*)(unsigned char byte);

// The offset of the last "\" that is a character of its own, at or before
// `before` (npos: up to the end); npos when there is none.
std::size_t LastSeparator(const std::string& path, LeadByteTest isLeadByte, std::size_t before = std::string::npos);

// Whether the path's last character is a "\" of its own.
bool EndsWithSeparator(const std::string& path, LeadByteTest isLeadByte);

// The folders an absolute path passes through, from its root down to the path
// itself: its volume's root ("C:\\" or "\\\\server\\share\\", with the backslash) and
// then each folder below, without a trailing backslash. "C:\\A\\B" gives "C:\\",
// "C:\\A" and "C:\\A\\B". A relative path passes through nothing that can be named.
std::vector<std::string> FoldersOnTheWay(const std::string& path, LeadByteTest isLeadByte);

}  // namespace platform
