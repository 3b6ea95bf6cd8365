// The parts of host_system.h that are the same on every system.
#include "system/host_system.h"

#include "pe/text_encoding.h"

namespace hzl {

std::string SystemFileName(const std::string& ansiName) { return pe::Windows1252ToUtf8(ansiName); }

}  // namespace hzl
