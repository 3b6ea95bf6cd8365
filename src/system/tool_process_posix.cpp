// On POSIX paths are bytes and the terminal takes UTF-8 as it is: nothing to set up.
#include "system/tool_process.h"

namespace hzl {

std::vector<std::string> ToolProcess::SystemArguments(int argc, char** argv) { return {argv, argv + argc}; }

void ToolProcess::StartUtf8() {}

void ToolProcess::EndUtf8() {}

}  // namespace hzl
