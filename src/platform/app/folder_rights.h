#pragma once
// The rules by which the pre-installer judges an existing folder's access list
// and sets the one of a folder it creates, as plain C++ over what the system
// reports, so that they hold the same on every build and are tested everywhere.

#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Whom an entry of an access list names.
enum class Trustee {
    CurrentUser,       // the user of the process's token
    LocalSystem,       // the system account
    Administrators,    // the built-in group, which may take any folder over anyway
    TrustedInstaller,  // the service that owns the system's own folders
    CreatorOwner,      // stands for whoever creates an entry below; only this run creates there
    Other,             // any other account or group (Users, Everyone, another user)
};

// One entry of an access list, as the system keeps it.
struct AccessEntry {
    enum class Kind {
        Allow,        // grants `mask`
        AllowUnread,  // grants rights in a form not read here (object entries): taken to grant all
        NoGrant,      // denies or audits: grants nothing
    };
    Kind kind;
    Trustee trustee;
    std::uint32_t mask;         // the rights, as the system's access mask
    bool inheritOnly = false;   // passes to what is created below, grants nothing on the folder itself
};

// The rights that let their holder add, replace, rename or delete entries of a
// folder, or change its rights or owner to gain those: add a file or folder (for
// a file, write and append), delete an entry, delete, change rights, change the
// owner, and the generic write and all rights.
inline constexpr std::uint32_t kChangeEntriesRights = 0x0002 | 0x0004 | 0x0040 | 0x00010000 | 0x00040000 |
                                                      0x00080000 | 0x40000000 | 0x10000000;

// Whether an access list lets an account other than the trusted ones change the
// folder's entries. Entries that only pass to what is created below count too:
// the payload files are created there, and must not be rewritable by others. A
// folder without an access list grants everybody everything.
bool LetsOthersChangeEntries(bool hasAccessList, const std::vector<AccessEntry>& entries);

// The rights on a folder on the way to the staging folder that let their holder
// put another folder in the place of one of its entries: delete (or rename) an
// entry, change the folder's rights or owner to gain that, and all rights.
// Adding entries is not among them: a shared temporary folder (C:\Windows\Temp)
// lets everybody create entries, but nobody delete another's.
inline constexpr std::uint32_t kReplaceEntriesRights = 0x0040 | 0x00040000 | 0x00080000 | 0x10000000;
// Deleting, and so renaming, the folder itself; a volume's root cannot be renamed.
inline constexpr std::uint32_t kRenameRight = 0x00010000;

// Whether an access list of a folder on the way lets an account other than the
// trusted ones rename the folder or rename or replace its entries. Only entries
// that apply to the folder itself count: an inherit-only one shows in the access
// list of each folder below that takes it, and is judged there. A folder without
// an access list grants everybody everything.
bool LetsOthersReplaceEntries(bool hasAccessList, const std::vector<AccessEntry>& entries, bool volumeRoot);

// The security descriptor, in the system's descriptor language (SDDL), of a
// folder this run creates: full control for the user `userSid` (a SID as text,
// "S-1-5-21-..."), the system account and the Administrators group, handed on to
// everything created below, and nothing inherited from the parent ("P").
std::string PrivateFolderDescriptor(const std::string& userSid);

// Whether a failure to open an existing entry (a system error code) says that
// something is there which hides from this account, rather than that nothing is:
// access denied or a sharing violation.
bool OpenFailureHidesAnEntry(std::uint32_t error);

}  // namespace platform
