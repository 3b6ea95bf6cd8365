#include "platform/app/session_mutex.h"

#include <windows.h>

#include "runtime/exception.h"

namespace platform {

bool ClaimSessionMutex(const std::string& name) {
    // Never closed: the system releases it when the process ends, however it ends.
    const HANDLE mutex = CreateMutexA(nullptr, FALSE, name.c_str());
    const DWORD error = GetLastError();
    if (mutex != nullptr) return error != ERROR_ALREADY_EXISTS;
    // One that another account created (an elevated run) exists, but may not be opened.
    if (error == ERROR_ACCESS_DENIED) return false;
    throw rtl::Exception("Cannot create the mutex \"" + name + "\" (system error " + std::to_string(error) + ")");
}

}  // namespace platform
