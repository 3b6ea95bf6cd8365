#include "platform/app/folder_way.h"

#include <windows.h>

#include "platform/app/ansi_lead_byte_win32.h"
#include "platform/app/final_path_win32.h"
#include "platform/app/folder_descriptor_win32.h"
#include "platform/app/folder_rights.h"
#include "platform/app/path_characters.h"

namespace platform {

namespace {

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A folder opened to be read, not held: it shares everything. Closed by the destructor.
class OpenFolder {
public:
    explicit OpenFolder(HANDLE handle) : handle_(handle), error_(handle == INVALID_HANDLE_VALUE ? GetLastError() : 0) {}
    ~OpenFolder() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    OpenFolder(const OpenFolder&) = delete;
    OpenFolder& operator=(const OpenFolder&) = delete;

    HANDLE Handle() const { return handle_; }
    DWORD Error() const { return error_; }  // why it was not opened

private:
    HANDLE handle_;
    DWORD error_;
};

// Through every link on the way: the final path is where they lead.
HANDLE OpenFollowingLinks(const std::u16string& path) {
    return CreateFileW(reinterpret_cast<const wchar_t*>(path.c_str()), FILE_READ_ATTRIBUTES, kShareAll, nullptr,
                       OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

// The entry at the path itself, a link too, with its owner and access list.
HANDLE OpenItself(const std::string& path) {
    return CreateFileA(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES, kShareAll, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
}

}  // namespace

std::u16string FinalFolderPath(const std::u16string& path) {
    // Up from the folder to its deepest existing parent; the rest keeps its spelling.
    std::u16string existing = path;
    for (;;) {
        // "C:\Temp\" is opened as "C:\Temp"; a drive's root keeps its backslash.
        while (existing.size() > 3 && existing.back() == u'\\') existing.pop_back();
        const OpenFolder folder(OpenFollowingLinks(existing));
        if (folder.Handle() != INVALID_HANDLE_VALUE) {
            std::u16string final = FinalPathByHandle(folder.Handle(), VolumeForm::Dos);
            if (final.empty()) return path;
            const bool restStartsWithSeparator = existing.size() < path.size() && path[existing.size()] == u'\\';
            if (final.back() == u'\\' && restStartsWithSeparator) final.pop_back();
            return final.append(path, existing.size(), std::u16string::npos);
        }
        if (folder.Error() != ERROR_FILE_NOT_FOUND && folder.Error() != ERROR_PATH_NOT_FOUND) return path;
        const std::size_t separator = existing.find_last_of(u'\\');
        if (separator == std::u16string::npos || separator + 1 >= existing.size()) return path;
        existing.resize(separator + 1);
    }
}

std::vector<WayFolder> ReadWay(const std::string& folder) {
    std::vector<std::string> folders = FoldersOnTheWay(folder, IsAnsiLeadByte);
    if (!folders.empty()) folders.pop_back();  // the folder itself is judged as it is held
    const FolderDescriptorReader reader;
    std::vector<WayFolder> way;
    for (std::size_t i = 0; i < folders.size(); ++i) {
        const OpenFolder entry(OpenItself(folders[i]));
        if (entry.Handle() == INVALID_HANDLE_VALUE) {
            // Nothing there, or an unreachable share: nothing below exists either.
            if (OpenFailureHidesAnEntry(entry.Error())) way.push_back({folders[i], false, FolderOwner::Unknown, true});
            break;
        }
        const EntryKind kind = DescribeEntry(entry.Handle(), folders[i]);
        if (!kind.folder) break;  // a file: the folder's creation fails and says so
        const FolderDescriptor descriptor = reader.Read(entry.Handle());
        const bool volumeRoot = i == 0;
        way.push_back({folders[i], kind.link, descriptor.owner,
                       !descriptor.read ||
                           LetsOthersReplaceEntries(descriptor.hasAccessList, descriptor.entries, volumeRoot)});
    }
    return way;
}

}  // namespace platform
