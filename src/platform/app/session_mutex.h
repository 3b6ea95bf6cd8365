#pragma once
// A named mutex that marks one running program of its kind in the user's session.
//
// ClaimSessionMutex creates the mutex `name` ("Local\" names the session's
// namespace) and keeps it until the process ends, when the system closes it. It
// answers false when a mutex of that name exists already, held by another running
// program (also one this account may not open). Raises rtl::Exception, naming the
// mutex and the system's error code, when it cannot be created for another reason.

#include <string>

namespace platform {

bool ClaimSessionMutex(const std::string& name);

}  // namespace platform
