#pragma once
// A mutex that marks one running program of its kind among the user's programs.
//
// ClaimSessionMutex creates the mutex for `name` and keeps it until the process
// ends, when the system closes it. The mutex lives in a private namespace bound
// to the user's SID, so that a program of another account can neither create it
// first nor open it, and cannot make every run of this user end quietly. Where
// the system has no private namespaces (before Windows Vista, and Wine), it is
// "Local\" and `name` in the session's namespace. It answers false when the mutex
// exists already, held by another running program. Raises rtl::Exception, naming
// the mutex and the system's error code, when it cannot be created for another
// reason.

#include <cstdint>
#include <string>
#include <utility>

#include "platform/app/system_error_codes.h"

namespace platform {

bool ClaimSessionMutex(const std::string& name);

// What the system's answer to the creation of mutex `name` means: true when it
// created the mutex (`created`) and `error` is not "already exists"; false when
// the mutex exists already, also when this account may not open it (access
// denied: a mutex of the session's namespace that another account created).
// Raises rtl::Exception for any other failure.
bool IsFirstRunOfItsKind(bool created, std::uint32_t error, const std::string& name);

// The user's private namespace: created with `create`, which answers the
// namespace or nullptr and the system's error; or, when it exists already (made
// by another run of the user), opened with `open`, which answers it or nullptr.
// One that another run made may go away between the two calls (its run ends), so
// this is tried a few times. nullptr when neither works: the caller then names
// the mutex in the session's namespace.
inline constexpr int kNamespaceAttempts = 3;

template <typename Create, typename Open>
void* CreateOrOpenNamespace(Create create, Open open) {
    for (int attempt = 0; attempt < kNamespaceAttempts; ++attempt) {
        const std::pair<void*, std::uint32_t> created = create();
        if (created.first != nullptr) return created.first;
        if (created.second != kErrorAlreadyExists) return nullptr;
        if (void* const opened = open()) return opened;
    }
    return nullptr;
}

// The boundary of the user's private namespace: a boundary descriptor made with
// `createBoundary` (which answers it or nullptr) and bound with `addSid` to the
// user's SID `userSid`, so that only programs of that user share the namespace.
// nullptr when there is no SID or either call fails.
template <typename CreateBoundary, typename AddSid>
void* UserBoundary(CreateBoundary createBoundary, AddSid addSid, void* userSid) {
    if (userSid == nullptr) return nullptr;
    void* boundary = createBoundary();
    if (boundary == nullptr || !addSid(&boundary, userSid)) return nullptr;
    return boundary;
}

}  // namespace platform
