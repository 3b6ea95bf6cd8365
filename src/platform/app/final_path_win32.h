#pragma once
// The path the system resolves an open handle to: where the file or folder
// really is, whatever links the path that opened it went through.

#include <windows.h>

#include <string>

namespace platform {

enum class VolumeForm {
    Dos,  // "C:\..." or "\\server\share\...", for paths handed on
    Nt,   // "\Device\HarddiskVolume2\...", one form for every handle, for comparing
};

// "" when the system cannot name it (a file system without final paths, or a
// volume without a drive letter in the DOS form).
std::u16string FinalPathByHandle(HANDLE handle, VolumeForm form);

}  // namespace platform
