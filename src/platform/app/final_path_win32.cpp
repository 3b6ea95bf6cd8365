#include "platform/app/final_path_win32.h"

namespace platform {

std::u16string FinalPathByHandle(HANDLE handle, VolumeForm form) {
    const DWORD flags = FILE_NAME_NORMALIZED | (form == VolumeForm::Dos ? VOLUME_NAME_DOS : VOLUME_NAME_NT);
    // The first answer is the size needed with the zero; the second the length written.
    const DWORD size = GetFinalPathNameByHandleW(handle, nullptr, 0, flags);
    if (size == 0) return u"";
    std::u16string path(size, u'\0');
    const DWORD length = GetFinalPathNameByHandleW(handle, reinterpret_cast<wchar_t*>(path.data()), size, flags);
    if (length == 0 || length >= size) return u"";
    path.resize(length);
    if (form == VolumeForm::Nt) return path;
    // The DOS form comes as "\\?\C:\..." or "\\?\UNC\server\share\...".
    if (path.rfind(u"\\\\?\\UNC\\", 0) == 0) return u"\\\\" + path.substr(8);
    if (path.rfind(u"\\\\?\\", 0) == 0) return path.substr(4);
    return path;
}

}  // namespace platform
