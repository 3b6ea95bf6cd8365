#pragma once
// Fault injection into the run-time memory routines. While a MemoryFaults object
// lives, every GetMem and FreeMem goes through it: it counts the calls, tracks
// the blocks still held, and fails the call numbers it was told to fail. The real
// routines are restored when it goes out of scope.

#include <cstddef>
#include <set>

#include "runtime/memory.h"

class MemoryFaults {
public:
    MemoryFaults();
    ~MemoryFaults();
    MemoryFaults(const MemoryFaults&) = delete;
    MemoryFaults& operator=(const MemoryFaults&) = delete;

    void FailGet(std::size_t callNumber) { failGet_ = callNumber; }    // 1-based
    void FailFree(std::size_t callNumber) { failFree_ = callNumber; }  // 1-based

    std::size_t Gets() const { return gets_; }
    std::size_t Frees() const { return frees_; }
    std::size_t BlocksHeld() const { return held_.size(); }  // obtained and not given back

private:
    static void* Get(std::size_t size);
    static bool Free(void* block);

    static MemoryFaults* active_;
    rtl::MemoryRoutines real_;
    std::size_t failGet_ = 0;
    std::size_t failFree_ = 0;
    std::size_t gets_ = 0;
    std::size_t frees_ = 0;
    std::set<void*> held_;
};
