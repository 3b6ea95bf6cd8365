#include "support/memory_faults.h"

MemoryFaults* MemoryFaults::active_ = nullptr;

MemoryFaults::MemoryFaults() : real_(rtl::memoryRoutines) {
    active_ = this;
    rtl::memoryRoutines = {Get, Free};
}

MemoryFaults::~MemoryFaults() {
    rtl::memoryRoutines = real_;
    active_ = nullptr;
}

void* MemoryFaults::Get(std::size_t size) {
    MemoryFaults& self = *active_;
    if (++self.gets_ == self.failGet_) return nullptr;
    void* const block = self.real_.get(size);
    if (block != nullptr) self.held_.insert(block);
    return block;
}

bool MemoryFaults::Free(void* block) {
    MemoryFaults& self = *active_;
    // A failed release still returns the block to the heap, so that tests leak nothing.
    const bool released = self.real_.free(block);
    self.held_.erase(block);
    return ++self.frees_ != self.failFree_ && released;
}
