// The C++ run-time's default terminate handler prints the failure's type name and
// so links the whole demangler. The program never leaves a failure uncaught (its
// start catches them all), so a plain abort serves and keeps it small.

#include <cstdlib>

namespace __gnu_cxx {

[[noreturn]] void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
