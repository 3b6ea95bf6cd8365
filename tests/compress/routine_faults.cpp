/*
 * Replaces the two global routine tables with static wrappers for as long as one object lives. The
 * wrappers carry no object of their own, so they find the live one through a file-wide pointer.
 * Each call is first counted and matched against the planned faults, then passed on to the saved
 * routine or made to fail, and finally logged with its outcome. Open files and held blocks are
 * tracked along the way, so a close or release that matches nothing is counted instead of being
 * passed on. Faults have to be planned before the call they are meant for.
 */
#include "routine_faults.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>

namespace test_support {
namespace {

RoutineFaults* active = nullptr;

// Relies on FreeMem being the last enumerator: its value 8 gives 9 counters. A routine added after
// it would index past the end of callsMade_.
constexpr int RoutineCount = static_cast<int>(Routine::FreeMem) + 1;

// There is no null check, so this is valid only between the constructor and the destructor of a
// RoutineFaults.
RoutineFaults& Active() { return *active; }

}  // namespace

// The current tables are copied before the body replaces them. The check for a second object comes
// before any replacement, so when it throws, the first object and its wrappers stay in place.
RoutineFaults::RoutineFaults()
    : passedFiles_(platform::fileRoutines), passedMemory_(rtl::memoryRoutines), callsMade_(RoutineCount, 0) {
    if (active != nullptr) throw std::logic_error("RoutineFaults: only one may be active");
    active = this;
    // The wrappers are matched to the table's members by position, so the order here matters.
    platform::fileRoutines = {OpenRead, Create, Read, Write, Flush, Close, Remove};
    rtl::memoryRoutines = {GetMem, FreeMem};
}

// Puts back the saved tables but neither closes files nor frees blocks that are still tracked.
RoutineFaults::~RoutineFaults() {
    platform::fileRoutines = passedFiles_;
    rtl::memoryRoutines = passedMemory_;
    active = nullptr;
}

// nth counts from the construction of the object, not from this call: after one read, FailAt(Read,
// 1) no longer has any effect.
void RoutineFaults::FailAt(Routine routine, int nth) {
    if (routine == Routine::Flush || routine == Routine::Close)
        throw std::logic_error("RoutineFaults: flush and close cannot fail");
    faults_.push_back({routine, nth, true, 0});
}

// The limit only ever lowers a count: with a limit of 100, a write of 32'768 bytes passes on 100,
// while one of 8 bytes still passes on 8.
void RoutineFaults::LimitAt(Routine routine, int nth, std::int32_t limit) {
    if (routine != Routine::Read && routine != Routine::Write)
        throw std::logic_error("RoutineFaults: only reads and writes can come up short");
    faults_.push_back({routine, nth, false, limit});
}

std::vector<RoutineCall> RoutineFaults::CallsOf(Routine routine) const {
    std::vector<RoutineCall> calls;
    std::copy_if(log_.begin(), log_.end(), std::back_inserter(calls),
                 [routine](const RoutineCall& call) { return call.routine == routine; });
    return calls;
}

// A read at the end of a file shows the full count when asked for and 0 when returned; a failed
// one shows -1 as returned.
std::vector<std::int32_t> RoutineFaults::CountsOf(Routine routine, bool returned) const {
    std::vector<std::int32_t> counts;
    for (const RoutineCall& call : CallsOf(routine)) counts.push_back(returned ? call.result : call.count);
    return counts;
}

// Counts the call even when no fault is planned, so that later numbers stay right. The pointer
// refers into faults_ and holds only until another fault is added.
const RoutineFaults::Fault* RoutineFaults::NextCall(Routine routine) {
    const int nth = ++callsMade_[static_cast<int>(routine)];
    const auto fault = std::find_if(faults_.begin(), faults_.end(), [&](const Fault& planned) {
        return planned.routine == routine && planned.nth == nth;
    });
    return fault == faults_.end() ? nullptr : &*fault;
}

RoutineCall& RoutineFaults::Record(RoutineCall call) { return log_.emplace_back(std::move(call)); }

platform::FileHandle RoutineFaults::OpenRead(const char* path) { return Open(Routine::OpenRead, path); }
platform::FileHandle RoutineFaults::Create(const char* path) { return Open(Routine::Create, path); }

platform::FileHandle RoutineFaults::Open(Routine routine, const char* path) {
    RoutineFaults& self = Active();
    const Fault* const fault = self.NextCall(routine);
    const auto& pass = routine == Routine::OpenRead ? self.passedFiles_.openRead : self.passedFiles_.create;
    const platform::FileHandle file = fault != nullptr ? -1 : pass(path);
    // A failed open is logged with its negative handle but never becomes a file that has to be
    // closed.
    if (file > 0) self.openFiles_.insert(file);
    self.Record({routine, path, file, 0, 0, nullptr, 0});
    return file;
}

std::int32_t RoutineFaults::Read(platform::FileHandle file, void* buffer, std::int32_t count) {
    return Transfer(Routine::Read, file, count, [&](std::int32_t passed) {
        return Active().passedFiles_.read(file, buffer, passed);
    });
}

std::int32_t RoutineFaults::Write(platform::FileHandle file, const void* buffer, std::int32_t count) {
    return Transfer(Routine::Write, file, count, [&](std::int32_t passed) {
        return Active().passedFiles_.write(file, buffer, passed);
    });
}

// The caller's lambda holds the buffer, so this code can serve both directions and decide only the
// count. A planned failure never runs the lambda and leaves the result at -1.
std::int32_t RoutineFaults::Transfer(Routine routine, platform::FileHandle file, std::int32_t count,
                                     const std::function<std::int32_t(std::int32_t)>& pass) {
    RoutineFaults& self = Active();
    const Fault* const fault = self.NextCall(routine);
    std::int32_t result = -1;
    if (fault == nullptr) result = pass(count);
    else if (!fault->fails) result = pass(std::min(count, fault->limit));
    self.Record({routine, {}, file, count, result, nullptr, 0});
    return result;
}

void RoutineFaults::Flush(platform::FileHandle file) {
    RoutineFaults& self = Active();
    // Only the count matters here, since FailAt and LimitAt refuse this routine.
    self.NextCall(Routine::Flush);
    self.passedFiles_.flush(file);
    self.Record({Routine::Flush, {}, file, 0, 0, nullptr, 0});
}

void RoutineFaults::Close(platform::FileHandle file) {
    RoutineFaults& self = Active();
    self.NextCall(Routine::Close);
    // Only a handle opened through the wrappers and not yet closed is passed on. A second close is
    // counted as stray, so it can't hit another file that has since been given the same number.
    if (self.openFiles_.erase(file) == 1) self.passedFiles_.close(file);
    else ++self.strayCloses_;
    self.Record({Routine::Close, {}, file, 0, 0, nullptr, 0});
}

bool RoutineFaults::Remove(const char* path) {
    RoutineFaults& self = Active();
    // The call is counted first; a planned fault then short-circuits the removal, and the file
    // stays on disk.
    const bool removed = self.NextCall(Routine::Remove) == nullptr && self.passedFiles_.remove(path);
    self.Record({Routine::Remove, path, 0, 0, removed ? 1 : 0, nullptr, 0});
    return removed;
}

void* RoutineFaults::GetMem(std::size_t size) {
    RoutineFaults& self = Active();
    void* const block = self.NextCall(Routine::GetMem) != nullptr ? nullptr : self.passedMemory_.get(size);
    if (block != nullptr) self.heldBlocks_.insert(block);
    self.Record({Routine::GetMem, {}, 0, 0, 0, block, size});
    return block;
}

bool RoutineFaults::FreeMem(void* block) {
    RoutineFaults& self = Active();
    // A release made to fail still gives the block back, so that tests leak nothing.
    const bool fails = self.NextCall(Routine::FreeMem) != nullptr;
    // Null is never entered in heldBlocks_, so releasing it counts as stray, as does releasing a
    // block twice.
    const bool held = self.heldBlocks_.erase(block) == 1;
    if (held) self.passedMemory_.free(block);
    else ++self.strayFrees_;
    self.Record({Routine::FreeMem, {}, 0, 0, 0, block, 0});
    return held && !fails;
}

}  // namespace test_support
