// The C++ run-time's own failures (out of memory, a text grown past its maximum
// length, an index out of range) raised as rtl::Exception, so that the last-chance
// report shows them like every other failure. Defining them here keeps the run-time's
// versions out of the program, and with them its standard exception classes and a
// second, reference-counted string implementation they drag in.

#include <cstdlib>
#include <new>

#include "runtime/exception.h"

namespace std {

[[noreturn]] void __throw_bad_alloc() { throw rtl::Exception("Out of memory"); }

// A block asked for that is larger than any the heap can give.
[[noreturn]] void __throw_bad_array_new_length() { throw rtl::Exception("Out of memory"); }

[[noreturn]] void __throw_length_error(const char* message) { throw rtl::Exception(message); }

[[noreturn]] void __throw_logic_error(const char* message) { throw rtl::Exception(message); }

// The format's arguments are left out: the text names the check that failed.
[[noreturn]] void __throw_out_of_range_fmt(const char* format, ...) { throw rtl::Exception(format); }

}  // namespace std

// The run-time's operator new raises std::bad_alloc itself, not through the routine
// above; this one takes its blocks from the same heap (its operator delete gives
// them back) and reports the failure like the run-time's others. The array form
// and the non-raising forms call it. No new-handler is consulted: the program sets none.
void* operator new(std::size_t size) {
    void* const block = std::malloc(size == 0 ? 1 : size);
    if (block == nullptr) std::__throw_bad_alloc();
    return block;
}
