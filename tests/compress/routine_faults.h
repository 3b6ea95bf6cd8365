#pragma once
// Fault injection through the two run-time seams, platform::fileRoutines and
// rtl::memoryRoutines.
//
// While a RoutineFaults object lives, every file and memory routine goes through a
// wrapper that records the call and passes it on to the routine that was in place
// before, unless the test asked for that call to fail or to come up short. The log
// keeps the order of all calls across both seams, so a test can check the order
// of clean-up as well as what was left open or unreleased. One object at a time.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "runtime/memory.h"

namespace test_support {

enum class Routine { OpenRead, Create, Read, Write, Flush, Close, Remove, GetMem, FreeMem };

struct RoutineCall {
    Routine routine;
    std::string path;             // OpenRead, Create, Remove
    platform::FileHandle handle;  // Read, Write, Flush, Close; the result of OpenRead and Create
    std::int32_t count;           // Read, Write: the count asked for
    std::int32_t result;          // Read, Write: the count returned
    const void* block;            // GetMem (the block obtained, null when it failed), FreeMem
    std::size_t size;             // GetMem
};

class RoutineFaults {
public:
    RoutineFaults();
    ~RoutineFaults();
    RoutineFaults(const RoutineFaults&) = delete;
    RoutineFaults& operator=(const RoutineFaults&) = delete;

    // The nth call (1-based) of `routine` fails without reaching the real one:
    // open and create return -1, read and write return -1, remove returns false,
    // GetMem finds no block, FreeMem reports that the block could not be given
    // back. Flush and close cannot fail.
    void FailAt(Routine routine, int nth);
    // The nth read or write moves at most `limit` bytes and returns that count,
    // as at the end of a file or on a full disk.
    void LimitAt(Routine routine, int nth, std::int32_t limit);

    const std::vector<RoutineCall>& Log() const { return log_; }
    std::vector<RoutineCall> CallsOf(Routine routine) const;
    // The counts asked for (Read, Write) or returned (with returned = true).
    std::vector<std::int32_t> CountsOf(Routine routine, bool returned = false) const;

    // Files opened or created and not closed; closes of handles that were not open.
    const std::set<platform::FileHandle>& OpenFiles() const { return openFiles_; }
    int StrayCloses() const { return strayCloses_; }
    // Blocks obtained and not given back; releases of blocks that were not held.
    const std::set<const void*>& HeldBlocks() const { return heldBlocks_; }
    int StrayFrees() const { return strayFrees_; }

private:
    struct Fault {
        Routine routine;
        int nth;
        bool fails;
        std::int32_t limit;
    };

    // The fault planned for the call being made now, counting it; null for none.
    const Fault* NextCall(Routine routine);
    RoutineCall& Record(RoutineCall call);

    static platform::FileHandle OpenRead(const char* path);
    static platform::FileHandle Create(const char* path);
    static platform::FileHandle Open(Routine routine, const char* path);
    static std::int32_t Read(platform::FileHandle file, void* buffer, std::int32_t count);
    static std::int32_t Write(platform::FileHandle file, const void* buffer, std::int32_t count);
    static std::int32_t Transfer(Routine routine, platform::FileHandle file, std::int32_t count,
                                 const std::function<std::int32_t(std::int32_t)>& pass);
    static void Flush(platform::FileHandle file);
    static void Close(platform::FileHandle file);
    static bool Remove(const char* path);
    static void* GetMem(std::size_t size);
    static bool FreeMem(void* block);

    platform::FileRoutines passedFiles_;
    rtl::MemoryRoutines passedMemory_;
    std::vector<Fault> faults_;
    std::vector<int> callsMade_;
    std::vector<RoutineCall> log_;
    std::set<platform::FileHandle> openFiles_;
    std::set<const void*> heldBlocks_;
    int strayCloses_ = 0;
    int strayFrees_ = 0;
};

}  // namespace test_support
