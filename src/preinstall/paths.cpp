#include "preinstall/paths.h"

#include <algorithm>
#include <cstdint>

#include "platform/app/ansi_text.h"
#include "platform/app/folder_way.h"
#include "platform/app/short_path.h"
#include "platform/app/temp_path.h"
#include "preinstall/preinstall_error.h"

namespace preinstall {

namespace {

constexpr std::uint32_t kTempBufferSize = 256;
constexpr std::uint32_t kTempBufferLength = 255;  // what the query is told it may fill
constexpr std::size_t kLongestTempPath = kTempBufferLength - 1;

bool IsPlainAscii(const std::u16string& text) {
    return std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; });
}

[[noreturn]] void RaiseTooLong() {
    throw EPreInstallError("The temporary folder's path is longer than " + std::to_string(kLongestTempPath) +
                           " characters");
}

// The ANSI text is what the sequence builds on, so it keeps the answer's length rule.
std::string WithinLength(const std::string& path) {
    if (path.size() > kLongestTempPath) RaiseTooLong();
    return path;
}

// The folder's own name when the ANSI code page holds it; else its short form,
// plain ASCII, which names the same folder. A look-alike name would be another folder.
std::string AnsiFolderPath(const std::u16string& folder) {
    const platform::AnsiText own = platform::ToAnsi(folder);
    if (own.lossless) return WithinLength(own.text);
    const std::u16string shortForm = platform::ShortPathName(folder);
    if (!shortForm.empty() && IsPlainAscii(shortForm)) {
        const platform::AnsiText shortText = platform::ToAnsi(shortForm);
        if (shortText.lossless) return WithinLength(shortText.text);
    }
    throw EPreInstallError("The temporary folder \"" + own.text +
                           "\" cannot be named in the ANSI code page: its name holds characters outside it, "
                           "and it has no short (8.3) name");
}

}  // namespace

std::string GetTempFolder() {
    char16_t buffer[kTempBufferSize] = {};
    const std::uint32_t length = platform::QueryTempPath(kTempBufferLength, buffer);
    if (length == 0) {
        throw EPreInstallError("The system did not name a temporary folder");
    }
    // A longer answer is the size the path would need; the buffer holds nothing usable.
    if (length >= kTempBufferLength) RaiseTooLong();
    // Where the folder really is, every link on the way followed now: what is judged
    // and written into is that place, whatever a link is later made to point at.
    return AnsiFolderPath(platform::FinalFolderPath(std::u16string(buffer, length)));
}

std::string WithTrailingBackslash(const std::string& path) {
    if (path.empty() || path.back() == '\\') return path;
    return path + '\\';
}

}  // namespace preinstall
