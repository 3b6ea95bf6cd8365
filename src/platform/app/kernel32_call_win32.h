#pragma once
// A kernel32 function looked up at run time, not imported, so that the program
// still starts on systems that lack it; nullptr there.

#include <windows.h>

namespace platform {

template <typename Call>
Call Kernel32Call(const char* name) {
    const HMODULE kernel32 = GetModuleHandleA("kernel32.dll");
    if (kernel32 == nullptr) return nullptr;
    return reinterpret_cast<Call>(reinterpret_cast<void*>(GetProcAddress(kernel32, name)));
}

}  // namespace platform
