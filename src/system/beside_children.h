#pragma once
// The caller's own work beside the children of RunChildProcesses, for both
// platforms' implementations: it runs once, and when it fails, the children
// still running are waited for before its exception goes on.

#include <functional>

namespace hzl {

inline void RunBesideChildren(const std::function<void()>& work, const std::function<void()>& waitForAll) {
    try {
        work();
    } catch (...) {
        waitForAll();
        throw;
    }
}

}  // namespace hzl
