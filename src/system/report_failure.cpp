#include "system/report_failure.h"

#include <cstdio>

namespace hzl {

void ReportFailure(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "hzl: %s: %s\n", file.c_str(), reason.c_str());
}

}  // namespace hzl
