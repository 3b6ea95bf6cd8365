#include "platform/app/folder_rights.h"

#include <algorithm>

#include "platform/app/system_error_codes.h"

namespace platform {

namespace {

bool IsTrusted(Trustee trustee) { return trustee != Trustee::Other; }

enum class InheritOnly { Counts, Skipped };

// Whether an entry for an untrusted account grants any of `rights`.
bool GrantsOthersAny(bool hasAccessList, const std::vector<AccessEntry>& entries, std::uint32_t rights,
                     InheritOnly inheritOnly) {
    if (!hasAccessList) return true;
    return std::any_of(entries.begin(), entries.end(), [&](const AccessEntry& entry) {
        if (IsTrusted(entry.trustee)) return false;
        if (entry.inheritOnly && inheritOnly == InheritOnly::Skipped) return false;
        switch (entry.kind) {
            case AccessEntry::Kind::Allow:
                return (entry.mask & rights) != 0;
            case AccessEntry::Kind::AllowUnread:
                return true;
            case AccessEntry::Kind::NoGrant:
                break;
        }
        return false;
    });
}

}  // namespace

bool LetsOthersChangeEntries(bool hasAccessList, const std::vector<AccessEntry>& entries) {
    return GrantsOthersAny(hasAccessList, entries, kChangeEntriesRights, InheritOnly::Counts);
}

bool LetsOthersReplaceEntries(bool hasAccessList, const std::vector<AccessEntry>& entries, bool volumeRoot) {
    return GrantsOthersAny(hasAccessList, entries, kReplaceEntriesRights | (volumeRoot ? 0 : kRenameRight),
                           InheritOnly::Skipped);
}

std::string PrivateFolderDescriptor(const std::string& userSid) {
    // "A" allows, "OICI" passes the entry on to files and folders below, "FA" is full access.
    return "D:P(A;OICI;FA;;;" + userSid + ")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
}

bool OpenFailureHidesAnEntry(std::uint32_t error) {
    return error == kErrorAccessDenied || error == kErrorSharingViolation;
}

}  // namespace platform
