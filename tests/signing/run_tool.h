#pragma once
// Runs a tool the signing tests work with (osslsigncode, openssl, hzl) through
// the signer's own process runner, with a limit generous enough for a slow
// machine.

#include <string>
#include <vector>

#include "release/signing_platform.h"

namespace signing_test {

// The exit status and output of `arguments`.
hzl::SignerResult RunTool(const std::vector<std::string>& arguments);

}  // namespace signing_test
