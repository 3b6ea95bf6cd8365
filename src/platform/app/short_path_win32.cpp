#include "platform/app/short_path.h"

#include <windows.h>

namespace platform {

std::u16string ShortPathName(const std::u16string& path) {
    const auto* const longPath = reinterpret_cast<const wchar_t*>(path.c_str());
    // The first answer is the size needed with the zero; the second the length written.
    const DWORD size = GetShortPathNameW(longPath, nullptr, 0);
    if (size == 0) return u"";
    std::u16string shortPath(size, u'\0');
    const DWORD length = GetShortPathNameW(longPath, reinterpret_cast<wchar_t*>(shortPath.data()), size);
    if (length == 0 || length >= size) return u"";
    shortPath.resize(length);
    return shortPath;
}

}  // namespace platform
