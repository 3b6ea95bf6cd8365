#pragma once
// The tools' failure of one file: the tool reports it as "hzl: FILE: message" and
// goes on with the next file.

#include "runtime/exception.h"

namespace hzl {

RTL_DECLARE_EXCEPTION(EHzlError);

}  // namespace hzl
