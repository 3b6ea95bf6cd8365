#pragma once
// The failure type of the setup program's own checks and file work. Failures of
// the compress module pass through as they are.

#include "runtime/exception.h"

namespace setup {

RTL_DECLARE_EXCEPTION(ESetupError);

}  // namespace setup
