// The program's payload table, in a section of its own where hzl build finds it
// and writes a product's table over the one compiled here (payload_table.h).

#include "preinstall/payload_table.h"

namespace preinstall {

namespace {

using table::PlaceSize;

// Empty, unless a program built with its table (a test program) includes the
// place's bytes that hzl manifest --table writes.
__attribute__((section(".ptable"), used)) alignas(4) const std::uint8_t kPlace[PlaceSize] = {
#ifdef PREINSTALL_BUILT_IN_TABLE
#include "payload_table_place.inc"
#else
    'H', 'Z', 'P', 'T', table::Version, 0, PlaceSize & 0xFF, PlaceSize >> 8,
#endif
};

}  // namespace

std::span<const std::uint8_t> TablePlace() {
    const std::uint8_t* place = kPlace;
    // The bytes are written after the link: the compiler must not take them from
    // the initialiser above, so the pointer is hidden from it.
    asm("" : "+r"(place));
    return {place, PlaceSize};
}

}  // namespace preinstall
