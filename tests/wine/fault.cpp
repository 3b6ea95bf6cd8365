// fault KIND: a failure the program's own code never raises, run through the
// program's start so that its last-chance report shows it:
//   access-violation  a write to address 00000010 (a hardware fault)
//   out-of-memory     a block larger than a 32-bit process can hold, asked of the
//                     C++ run-time's operator new
//   stack-overflow    a call that calls itself without end

#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/app/program_run.h"

namespace {

// Volatile, so that the compiler can neither see the address nor drop the access.
volatile std::uintptr_t faultAddress = 0x10;
volatile std::size_t hugeSize = 0x7FFFFFF0;
volatile std::size_t keptSize = 0;

void WriteToAnInvalidAddress() { *reinterpret_cast<volatile int*>(faultAddress) = 1; }

void AskForTooMuchMemory() {
    const std::vector<char> block(hugeSize);
    keptSize = block.size();
}

// Each call keeps a block of its own on the stack and works on it after the
// next call returns, so that the compiler can neither drop nor loop the calls.
// The depth is bounded only by a value the compiler cannot see, far beyond any stack.
volatile int deepestCall = 0x7FFFFFFF;

int CallItself(int depth) {
    volatile char block[4096];
    block[0] = static_cast<char>(depth);
    const int deeper = depth < deepestCall ? CallItself(depth + 1) : 0;
    return deeper + block[0];
}

void OverflowTheStack() { keptSize = static_cast<std::size_t>(CallItself(0)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc == 2 && std::strcmp(argv[1], "access-violation") == 0) {
        return platform::RunProgram(WriteToAnInvalidAddress);
    }
    if (argc == 2 && std::strcmp(argv[1], "out-of-memory") == 0) return platform::RunProgram(AskForTooMuchMemory);
    if (argc == 2 && std::strcmp(argv[1], "stack-overflow") == 0) return platform::RunProgram(OverflowTheStack);
    return 2;
}
