/*
 * Runs one piece of work over a list of files and turns what it throws into reports and one exit
 * status.
 */
#include "file_report.h"

#include <new>

#include "progress.h"
#include "runtime/exception.h"

namespace hzl {

int ForEachFile(const std::vector<std::string>& files, const std::function<void(const std::string&)>& work) {
    int status = ExitSuccess;
    for (const std::string& file : files) {
        try {
            work(file);
            continue;
        } catch (const rtl::Exception& failure) {
            // Clears the progress line first, so that the report starts on an empty one.
            EndProgress();
            ReportFailure(file, failure.Message());
        } catch (const std::bad_alloc&) {
            EndProgress();
            ReportFailure(file, "out of memory");
        }
        // Skipped by the continue on success; a later success does not reset it.
        status = ExitFileFailed;
    }
    return status;
}

}  // namespace hzl
