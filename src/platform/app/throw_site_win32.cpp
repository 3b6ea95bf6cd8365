#include "platform/app/throw_site.h"

namespace platform {

const void* lastThrowSite = nullptr;

}  // namespace platform

// The linker sends every call of __cxa_throw here; the real one does the work.
extern "C" [[noreturn]] void __real___cxa_throw(void* object, void* type, void* destroy);

extern "C" [[noreturn]] void __wrap___cxa_throw(void* object, void* type, void* destroy) {
    platform::lastThrowSite = __builtin_return_address(0);
    __real___cxa_throw(object, type, destroy);
}
