#pragma once
// Memory blocks of the run-time library.
//
// GetMem raises rtl::Exception when no block can be had; FreeMem raises when a
// block cannot be given back. Both go through MemoryRoutines, the one seam where
// tests put wrappers that fail at a chosen call; production uses the defaults.

#include <cstddef>

namespace rtl {

struct MemoryRoutines {
    void* (*get)(std::size_t size);  // a block, or nullptr when none can be had
    bool (*free)(void* block);       // false when the block cannot be given back
};

// The routines in use; DefaultMemoryRoutines() gives the real ones back.
extern MemoryRoutines memoryRoutines;
MemoryRoutines DefaultMemoryRoutines() noexcept;

void* GetMem(std::size_t size);
void FreeMem(void* block);

}  // namespace rtl
