#pragma once
// The pre-installer's own failure: a step whose result the run cannot go on
// without (the temporary folder, the expansion of the setup program, its launch).
// It ends the run through the last-chance report with exit code 1.

#include "runtime/exception.h"

namespace preinstall {

RTL_DECLARE_EXCEPTION(EPreInstallError);

}  // namespace preinstall
