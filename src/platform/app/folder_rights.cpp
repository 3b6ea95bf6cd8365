/*
 * Judges a folder's access list entry by entry and builds the descriptor for a new folder, with no
 * system calls of its own.
 */
#include "platform/app/folder_rights.h"

#include <algorithm>

#include "platform/app/system_error_codes.h"

namespace platform {

namespace {

bool IsTrusted(Trustee trustee) { return trustee != Trustee::Other; }

}  // namespace

bool LetsOthersChangeEntries(bool hasAccessList, const std::vector<AccessEntry>& entries) {
    // No list differs from an empty one, which grants nothing and so yields false.
    if (!hasAccessList) return true;
    return std::any_of(entries.begin(), entries.end(), [](const AccessEntry& entry) {
        if (IsTrusted(entry.trustee)) return false;
        switch (entry.kind) {
            case AccessEntry::Kind::Allow:
                // One of these rights is enough. Denying entries are not weighed against it, so
                // the answer errs towards true.
                return (entry.mask & kChangeEntriesRights) != 0;
            case AccessEntry::Kind::AllowUnread:
                return true;
            case AccessEntry::Kind::NoGrant:
                break;
        }
        return false;
    });
}

std::string PrivateFolderDescriptor(const std::string& userSid) {
    // "A" allows, "OICI" passes the entry on to files and folders below, "FA" is full access.
    return "D:P(A;OICI;FA;;;" + userSid + ")(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)";
}

bool OpenFailureHidesAnEntry(std::uint32_t error) {
    return error == kErrorAccessDenied || error == kErrorSharingViolation;
}

}  // namespace platform
