#pragma once
// The order in which RunChildProcesses runs its children, the same on both
// platforms; each implementation brings only how a child is started, waited for
// and stopped. At most `parallel` run at once; the caller's own work
// (`meanwhile`) runs once in this thread, as soon as the first `parallel` are
// started or all of them are, and when it fails the children still running are
// waited for before its exception goes on; a stop request is answered before
// each start; at the end every child has been waited for.

#include <cstddef>
#include <functional>
#include <string>

#include "system/stop_request.h"

namespace hzl {

// `start(index)` starts child `index` and returns why it could not (empty when
// it could), after which no other child is started; `runningCount()` tells how
// many run; `waitForOne()` waits until one has ended; `stopAll()` ends them all
// and raises EStopped. Returns the start failure, if any.
template <typename Start, typename RunningCount, typename WaitForOne, typename StopAll>
std::string ScheduleChildren(std::size_t count, std::size_t parallel, const std::function<void()>& meanwhile,
                             Start start, RunningCount runningCount, WaitForOne waitForOne, StopAll stopAll) {
    const auto waitForAll = [&] {
        while (runningCount() > 0) waitForOne();
    };
    bool meanwhileRan = !meanwhile;
    const auto runMeanwhile = [&] {
        meanwhileRan = true;
        try {
            meanwhile();
        } catch (...) {
            waitForAll();
            throw;
        }
    };
    std::string startFailure;
    for (std::size_t index = 0; index < count && startFailure.empty(); ++index) {
        if (runningCount() >= parallel && !meanwhileRan) runMeanwhile();
        while (runningCount() >= parallel) waitForOne();
        if (!StopRequest().empty()) stopAll();
        startFailure = start(index);
    }
    if (startFailure.empty() && !meanwhileRan) runMeanwhile();
    waitForAll();
    return startFailure;
}

}  // namespace hzl
