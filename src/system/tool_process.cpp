#include "system/tool_process.h"

namespace hzl {

ToolProcess::ToolProcess(int argc, char** argv) : argumentTexts_(SystemArguments(argc, argv)) {
    for (const std::string& argument : argumentTexts_) arguments_.push_back(argument.c_str());
    arguments_.push_back(nullptr);
    StartUtf8();
}

ToolProcess::~ToolProcess() { EndUtf8(); }

}  // namespace hzl
