#pragma once
// The failure type of the PE reader and of the payload table parser: the file is
// not what it claims to be. The message says what is wrong ("truncated headers",
// "loop in the resource directory ..."); ReadPeImage puts the file's name in front.

#include "runtime/exception.h"

namespace pe {

RTL_DECLARE_EXCEPTION(EPeError);

}  // namespace pe
