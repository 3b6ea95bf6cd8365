#pragma once
// Wine's relay trace (WINEDEBUG=+relay) of one thread, read back: the calls it
// made into the system DLLs that RelayInclude names, and the libraries loaded
// meanwhile. A call line reads
//
//   0110:Call KERNEL32.CreateFileA(00b55a50 "C:\\Temp\\a.txt",c0000000,00000000,...) ret=0040a4ed
//
// that is: thread, DLL and function, each argument's value in hex with the text
// it points to where the DLL declares one, and the return address (the caller);
// its end, "0110:Ret  KERNEL32.CreateFileA() retval=00000040 ret=0040a4ed", gives
// the result.
// A library's start reads "0110:Call PE DLL (proc=...,module=... L"x.dll",reason=PROCESS_ATTACH,...)".

#include <cstdint>
#include <string>
#include <vector>

namespace wine_test {

struct RelayCall {
    std::string function;               // without its DLL: "CreateFileA"
    std::vector<std::uint32_t> values;  // of the arguments, in order
    std::vector<std::string> texts;     // the text each argument points to, unescaped; "" for none
    std::uint32_t returnAddress = 0;
    bool returned = false;              // its end was traced
    std::uint32_t result = 0;           // what it returned, when it did
};

struct RelayEvent {
    std::string line;       // as traced, for messages
    bool libraryStarted;    // a DLL's PROCESS_ATTACH, else a call
    RelayCall call;         // for a call
};

struct RelayTrace {
    std::string thread;               // the id Wine prints, "0110"; empty when no start was traced
    std::vector<RelayEvent> events;   // of that thread, from its start on, in order
};

// The events of the process's first thread (the first "Starting thread proc" of
// `log`), from its entry point on.
RelayTrace MainThreadTrace(const std::string& log);

// The addresses [begin, end) of an image's code at its preferred base.
struct AddressRange {
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
    bool Holds(std::uint32_t address) const { return address >= begin && address < end; }
};

// The calls in `trace` of `function` whose caller lies in `code`.
std::vector<RelayCall> CallsFrom(const RelayTrace& trace, const AddressRange& code, const std::string& function);

}  // namespace wine_test
