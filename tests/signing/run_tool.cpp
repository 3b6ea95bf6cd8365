/*
 * Gives each command line a fresh ten-minute deadline and hands it to hzl::RunSigner.
 */
#include "run_tool.h"

namespace signing_test {
namespace {

constexpr unsigned ToolSeconds = 600;

}  // namespace

hzl::SignerResult RunTool(const std::vector<std::string>& arguments) {
    // `arguments` must not be empty, since its first element is read here.
    return hzl::RunSigner(arguments, {std::chrono::steady_clock::now() + std::chrono::seconds(ToolSeconds), ToolSeconds,
                                      arguments[0]});
}

}  // namespace signing_test
