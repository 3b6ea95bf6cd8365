#pragma once
// Where the PE reader gets a file's bytes from: ranges read on demand, so that
// a program file of any size is read from bounded memory. A source knows its
// size and reads a range that lies inside it; the reader checks every range
// against the size before it asks.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace pe {

class RangeSource {
public:
    virtual ~RangeSource() = default;
    virtual std::uint64_t Size() const = 0;
    // Fills `buffer` with the `count` bytes at `offset`, a range inside Size();
    // raises EPeError when the system cannot deliver them.
    virtual void ReadAt(std::uint64_t offset, std::uint8_t* buffer, std::size_t count) const = 0;
};

// The bytes of a file held in memory, for fuzzers and tests.
std::shared_ptr<const RangeSource> MemoryRanges(std::vector<std::uint8_t> bytes);

// The plain file at `path`, opened for reading (shared with other readers) and
// read by ranges while the source lives; EPeError when it cannot be opened, also
// for a folder, pipe or device, which is never waited on.
std::shared_ptr<const RangeSource> FileRanges(const std::string& path);

}  // namespace pe
