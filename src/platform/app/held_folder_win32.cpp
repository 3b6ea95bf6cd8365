#include "platform/app/held_folder.h"
#include "platform/app/held_folder_win32.h"

#include <cstdint>

#include "platform/app/ansi_text.h"
#include "platform/app/final_path_win32.h"
#include "platform/app/folder_descriptor_win32.h"
#include "platform/file_io.h"

namespace platform {

namespace {

HANDLE heldFolder = INVALID_HANDLE_VALUE;  // the staging folder, open until the process ends
// Its final path in both forms, read once: nobody may rename it, nor the way to it.
std::u16string heldFolderDosPath;
std::u16string heldFolderNtPath;

constexpr FileHandle kFailedHandle = -1;

// Whether `path` names an entry directly in `folder`; both are final paths of one form.
bool IsEntryOf(const std::u16string& path, const std::u16string& folder) {
    const std::size_t separator = path.find_last_of(u'\\');
    return !folder.empty() && separator == folder.size() &&
           CompareStringOrdinal(reinterpret_cast<const wchar_t*>(path.c_str()), static_cast<int>(separator),
                                reinterpret_cast<const wchar_t*>(folder.c_str()), static_cast<int>(separator),
                                TRUE) == CSTR_EQUAL;
}

HANDLE SystemHandleOf(FileHandle file) { return reinterpret_cast<HANDLE>(static_cast<std::intptr_t>(file)); }

// The expansion's open of Setup.ex_: the run-time's own, then checked.
FileHandle HeldOpenRead(const char* path) {
    const FileHandle file = DefaultFileRoutines().openRead(path);
    if (file < 0 || LiesInHeldFolder(SystemHandleOf(file))) return file;
    CloseHandle(SystemHandleOf(file));
    SetLastError(ERROR_ACCESS_DENIED);
    return kFailedHandle;
}

// The expansion's creation of Setup.exe: never through a link, and a file that
// lands outside the held folder is deleted again.
FileHandle HeldCreate(const char* path) {
    const HANDLE file = CreateFileA(path, GENERIC_READ | GENERIC_WRITE | DELETE, 0, nullptr, CREATE_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return kFailedHandle;
    if (!LiesInHeldFolder(file)) {
        DeleteWhenClosed(file);
        CloseHandle(file);
        SetLastError(ERROR_ACCESS_DENIED);
        return kFailedHandle;
    }
    return static_cast<FileHandle>(reinterpret_cast<std::intptr_t>(file));
}

}  // namespace

void KeepHeldFolder(HANDLE folder) {
    heldFolder = folder;
    heldFolderDosPath = FinalPathByHandle(folder, VolumeForm::Dos);
    heldFolderNtPath = FinalPathByHandle(folder, VolumeForm::Nt);
}

bool LiesInHeldFolder(HANDLE file, std::u16string& dosPath) {
    dosPath.clear();
    if (heldFolder == INVALID_HANDLE_VALUE) return false;
    // The DOS form first: it is the NT form with the volume's device name replaced
    // by the one DOS name the system gives that volume (its drive letter, or the
    // folder it is mounted at), so that an entry of the held folder in the one form
    // is one in the other; and it is the cheaper query where the system (Wine)
    // derives the NT form from it.
    dosPath = FinalPathByHandle(file, VolumeForm::Dos);
    if (IsEntryOf(dosPath, heldFolderDosPath)) return true;
    // Elsewhere, or without a DOS name (a volume without a drive letter): the NT
    // form, which every handle has, decides.
    const std::u16string ntPath = FinalPathByHandle(file, VolumeForm::Nt);
    if (heldFolderNtPath.empty() || ntPath.empty()) return true;
    return IsEntryOf(ntPath, heldFolderNtPath);
}

bool LiesInHeldFolder(HANDLE file) {
    std::u16string dosPath;
    return LiesInHeldFolder(file, dosPath);
}

bool DeleteWhenClosed(HANDLE file) {
    FILE_DISPOSITION_INFO disposition{TRUE};
    return SetFileInformationByHandle(file, FileDispositionInfo, &disposition, sizeof disposition) != 0;
}

void ConfineFileRoutinesToHeldFolder() {
    fileRoutines.openRead = HeldOpenRead;
    fileRoutines.create = HeldCreate;
}

std::string HeldFilePath(const std::string& path) {
    // Shared with nobody, like every file of the folder the run opens.
    const HANDLE file = CreateFileA(path.c_str(), FILE_READ_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) return "";
    std::string named;
    const EntryKind kind = DescribeEntry(file, path);
    std::u16string dosPath;
    // A link in the folder lies in it itself, but what the shell would start does not.
    if (!kind.link && !kind.folder && LiesInHeldFolder(file, dosPath)) {
        const AnsiText final = ToAnsi(dosPath);
        named = final.lossless && !final.text.empty() ? final.text : path;
    }
    CloseHandle(file);
    return named;
}

}  // namespace platform
