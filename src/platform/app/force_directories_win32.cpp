#include "platform/app/force_directories.h"

#include <windows.h>
#include <sddl.h>

#include "platform/app/ansi_lead_byte_win32.h"
#include "platform/app/folder_rights.h"
#include "platform/app/path_characters.h"
#include "platform/app/process_token_win32.h"
#include "runtime/exception.h"

namespace platform {

namespace {

bool DirectoryExists(const std::string& path) {
    const DWORD attributes = GetFileAttributesA(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// The folder part of a path, without its trailing backslash: "C:\A\B" gives "C:\A".
std::string ParentFolder(const std::string& path) {
    const std::size_t separator = LastSeparator(path, IsAnsiLeadByte);
    // A drive's colon is plain ASCII, never the second byte of a character.
    const std::size_t colon = path.find_last_of(':');
    if (colon != std::string::npos && (separator == std::string::npos || colon > separator)) {
        return path.substr(0, colon + 1);
    }
    if (separator == std::string::npos) return "";
    return path.substr(0, separator);
}

// What a path's folders hang from and nothing creates: a drive ("C:") or a network
// share ("\\server\share"). Whether it is there shows when the first folder below
// it is created.
bool IsRoot(const std::string& folder) {
    if (folder.size() == 2 && folder[1] == ':') return true;
    if (folder.rfind("\\\\", 0) != 0) return false;
    const std::size_t shareSeparator = folder.find('\\', 2);
    return shareSeparator == std::string::npos || folder.find('\\', shareSeparator + 1) == std::string::npos;
}

// The security descriptor of a private folder, released by the destructor.
class PrivateFolderSecurity {
public:
    explicit PrivateFolderSecurity(const std::string& requested) {
        const PSID user = CurrentUserSid();
        char* sidText = nullptr;
        if (user != nullptr && ConvertSidToStringSidA(user, &sidText)) {
            const std::string descriptor = PrivateFolderDescriptor(sidText);
            LocalFree(sidText);
            ConvertStringSecurityDescriptorToSecurityDescriptorA(descriptor.c_str(), SDDL_REVISION_1,
                                                                 &attributes_.lpSecurityDescriptor, nullptr);
        }
        if (attributes_.lpSecurityDescriptor == nullptr) {
            throw rtl::Exception("Cannot create the folder \"" + requested +
                                 "\": its rights cannot be set (system error " + std::to_string(GetLastError()) +
                                 ")");
        }
    }
    ~PrivateFolderSecurity() { LocalFree(attributes_.lpSecurityDescriptor); }
    PrivateFolderSecurity(const PrivateFolderSecurity&) = delete;
    PrivateFolderSecurity& operator=(const PrivateFolderSecurity&) = delete;

    SECURITY_ATTRIBUTES* Attributes() { return &attributes_; }

private:
    SECURITY_ATTRIBUTES attributes_{sizeof(SECURITY_ATTRIBUTES), nullptr, FALSE};
};

// Creates `folder` below its missing parents, all with `security` when given;
// `requested` is the path the caller gave, named in the failure.
bool ForceFolder(std::string folder, const std::string& requested, SECURITY_ATTRIBUTES* security) {
    while (EndsWithSeparator(folder, IsAnsiLeadByte)) folder.pop_back();
    if (folder.empty()) {
        throw rtl::Exception("Cannot create the folder \"" + requested + "\"");
    }
    if (IsRoot(folder) || DirectoryExists(folder)) return true;
    return ForceFolder(ParentFolder(folder), requested, security) && CreateDirectoryA(folder.c_str(), security) != 0;
}

}  // namespace

bool ForceDirectories(const std::string& path, NewFolderRights rights) {
    if (rights == NewFolderRights::Inherited) return ForceFolder(path, path, nullptr);
    PrivateFolderSecurity security(path);
    return ForceFolder(path, path, security.Attributes());
}

}  // namespace platform
