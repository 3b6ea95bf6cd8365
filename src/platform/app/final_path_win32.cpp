#include "platform/app/final_path_win32.h"

namespace platform {

std::u16string FinalPathByHandle(HANDLE handle, VolumeForm form) {
    const DWORD flags = FILE_NAME_NORMALIZED | (form == VolumeForm::Dos ? VOLUME_NAME_DOS : VOLUME_NAME_NT);
    // One call for every path of a usual length; a longer one is asked for again
    // in a buffer of the size the first answer gives.
    std::u16string path(MAX_PATH * 2, u'\0');
    DWORD length = GetFinalPathNameByHandleW(handle, reinterpret_cast<wchar_t*>(path.data()),
                                             static_cast<DWORD>(path.size()), flags);
    if (length >= path.size()) {
        path.assign(length, u'\0');
        length = GetFinalPathNameByHandleW(handle, reinterpret_cast<wchar_t*>(path.data()),
                                           static_cast<DWORD>(path.size()), flags);
    }
    if (length == 0 || length >= path.size()) return u"";
    path.resize(length);
    if (form == VolumeForm::Nt) return path;
    // The DOS form comes as "\\?\C:\..." or "\\?\UNC\server\share\...".
    if (path.rfind(u"\\\\?\\UNC\\", 0) == 0) {
        path.erase(0, 6);  // "C\server\..." from "\\?\UNC\server\..."
        path[0] = u'\\';
    } else if (path.rfind(u"\\\\?\\", 0) == 0) {
        path.erase(0, 4);
    }
    return path;
}

}  // namespace platform
