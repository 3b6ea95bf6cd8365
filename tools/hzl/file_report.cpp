/*
 * Calls the work for each file in order and turns a caught exception into a message and a failure
 * status; exceptions of other types pass through and end the run.
 */
#include "file_report.h"

#include <cstdio>
#include <new>

#include "progress.h"
#include "runtime/exception.h"

namespace hzl {

void ReportFailure(const std::string& file, const std::string& reason) {
    std::fprintf(stderr, "hzl: %s: %s\n", file.c_str(), reason.c_str());
}

int ForEachFile(const std::vector<std::string>& files, const std::function<void(const std::string&)>& work) {
    int status = ExitSuccess;
    for (const std::string& file : files) {
        try {
            work(file);
            // Skips the failure status below, which both handlers fall through to. A later success
            // does not reset it.
            continue;
        } catch (const rtl::Exception& failure) {
            EndProgress();
            ReportFailure(file, failure.Message());
        } catch (const std::bad_alloc&) {
            EndProgress();
            ReportFailure(file, "out of memory");
        }
        status = ExitFileFailed;
    }
    return status;
}

}  // namespace hzl
