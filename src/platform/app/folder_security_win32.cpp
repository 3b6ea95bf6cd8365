#include "platform/app/folder_security.h"

#include <windows.h>

#include "platform/app/folder_descriptor_win32.h"
#include "platform/app/held_folder_win32.h"
#include "platform/app/process_token_win32.h"

namespace platform {

FolderState HoldFolder(const std::string& path) {
    FolderState state{true, false, true, FolderOwner::Unknown, true};
    // Never closed: the system closes it when the process ends, however it ends.
    const HANDLE folder = CreateFileA(path.c_str(), READ_CONTROL | FILE_READ_ATTRIBUTES,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (folder == INVALID_HANDLE_VALUE) {
        // Something that denies being opened is refused, its owner unknown. Any
        // other failure (nothing there, an unreachable share) leaves nothing to
        // judge or hold; the first write into the folder then fails and says so.
        state.exists = OpenFailureHidesAnEntry(GetLastError());
        return state;
    }
    KeepHeldFolder(folder);
    const EntryKind kind = DescribeEntry(folder, path);
    state.reparsePoint = kind.link;
    state.folder = kind.folder;
    // An owner that cannot be read is refused for it.
    const FolderDescriptor descriptor = FolderDescriptorReader().Read(folder);
    state.owner = descriptor.owner;
    state.othersMayChange = !descriptor.read || LetsOthersChangeEntries(descriptor.hasAccessList, descriptor.entries);
    return state;
}

}  // namespace platform
