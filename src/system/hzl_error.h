#pragma once
// The tool's own failure types. EHzlError is a failure of one file: the tool
// reports it as "hzl: FILE: message" and goes on with the next file. EUsageError
// is a command line the tool cannot run; it stops before any file is touched.

#include "runtime/exception.h"

namespace hzl {

RTL_DECLARE_EXCEPTION(EHzlError);
RTL_DECLARE_EXCEPTION(EUsageError);

}  // namespace hzl
