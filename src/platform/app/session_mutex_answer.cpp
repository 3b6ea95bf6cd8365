#include "platform/app/session_mutex.h"

#include "runtime/exception.h"

namespace platform {

bool IsFirstRunOfItsKind(bool created, std::uint32_t error, const std::string& name) {
    if (created) return error != kErrorAlreadyExists;
    // One that another account created exists, but may not be opened.
    if (error == kErrorAccessDenied) return false;
    throw rtl::Exception("Cannot create the mutex \"" + name + "\" (system error " + std::to_string(error) + ")");
}

}  // namespace platform
