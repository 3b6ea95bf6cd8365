#pragma once
// The failure type of the setup program's own checks and file work, and of an
// expansion, with the expansion's own message.

#include "runtime/exception.h"

namespace setup {

RTL_DECLARE_EXCEPTION(ESetupError);

}  // namespace setup
