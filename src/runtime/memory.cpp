/*
 * Supplies heap blocks through a replaceable pair of routines and turns a null block or a false
 * answer into an rtl::Exception.
 */
#include "runtime/memory.h"

#include <cstdlib>

#include "runtime/exception.h"

namespace rtl {
namespace {

void* HeapGet(std::size_t size) { return std::malloc(size); }

// std::free reports no outcome, so false can come only from a replacement routine.
bool HeapFree(void* block) {
    std::free(block);
    return true;
}

}  // namespace

MemoryRoutines DefaultMemoryRoutines() noexcept { return {HeapGet, HeapFree}; }

MemoryRoutines memoryRoutines = DefaultMemoryRoutines();

void* GetMem(std::size_t size) {
    void* const block = memoryRoutines.get(size);
    if (block == nullptr) throw Exception("Out of memory");
    return block;
}

void FreeMem(void* block) {
    if (!memoryRoutines.free(block)) throw Exception("Invalid pointer operation");
}

}  // namespace rtl
