#pragma once
// What `hzl build` and `hzl manifest` need from the operating system beyond
// host_system.h: files read and written by handle (the status that counts is the
// handle's, not the path's), a positioned write for the checksum, folders only
// this account may use, the tool's own path and child processes of it, which
// pack the rows in parallel (the encoder keeps module-level state, so one process
// packs one file at a time).
// One implementation per platform (build_system_posix.cpp, build_system_win32.cpp).

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace hzl {

// A plain file open for reading. Open follows a link to its target (whose size
// counts) and checks the opened file on its handle: a plain file, not a folder,
// device or pipe. Raises EHzlError "no such file", "not a plain file", ...
class InputFile {
public:
    static InputFile Open(const std::string& path);
    InputFile(InputFile&& other) noexcept;
    InputFile(const InputFile&) = delete;
    InputFile& operator=(const InputFile&) = delete;
    ~InputFile();

    std::uint64_t Size() const { return size_; }
    // Fills `buffer` with up to `count` bytes; fewer only at the end of the file.
    // Raises EHzlError on a read failure.
    std::size_t Read(void* buffer, std::size_t count);
    // An identity of the opened file (device and inode, or volume and index).
    const std::string& Identity() const { return identity_; }

private:
    InputFile(std::intptr_t handle, std::uint64_t size, std::string identity)
        : handle_(handle), size_(size), identity_(std::move(identity)) {}
    std::intptr_t handle_;
    std::uint64_t size_;
    std::string identity_;
};

// The identity InputFile::Identity gives for the file `path` names now, without
// opening it for reading (links followed); empty when there is none.
std::string FileIdentity(const std::string& path);

// Writes `count` bytes at `offset` into the existing plain file `path` (opened
// without following a link, checked on its handle) and writes it to disk: for a
// field that can be filled in only once the rest is written (the checksum).
// Raises EHzlError naming the path and the reason.
void PatchFile(const std::string& path, std::uint64_t offset, const void* bytes, std::size_t count);

// Creates a new folder only this account may use, named `prefix` and a unique
// suffix inside `parent` (the system's temporary folder when empty); returns its path.
std::string CreatePrivateFolder(const std::string& parent, const std::string& prefix);

// Makes sure `path` is a folder this account owns and nobody else may write to,
// checked on a handle opened without following a link; creates it (private) when
// missing. Raises EHzlError saying what is wrong.
void UsePrivateFolder(const std::string& path);

// Removes an empty folder or a file; false when the system refuses.
bool RemovePath(const std::string& path);

// The path of this program's executable.
std::string OwnExecutablePath();

// `path` made absolute against the current folder (no links resolved).
std::string AbsolutePath(const std::string& path);

// True for a path that does not depend on the current folder.
bool IsAbsolutePath(const std::string& path);

// The folder part of `path` ("." when it has none).
std::string FolderOf(const std::string& path);

// The last part of `path`, the file's own name.
std::string FileNameOf(const std::string& path);

unsigned ProcessorCount();

struct ChildProcess {
    std::vector<std::string> arguments;  // arguments[0]: the program
    std::string errorLog;                // the file its standard error goes to (created new)
    std::string task;                    // what it does, for a message ("packing FILE")
};

// Told the index of each child that has ended.
using ChildEnded = std::function<void(std::size_t index)>;

// Runs the children, at most `parallel` at a time, and returns their exit codes
// in order (-1 for one that did not end normally). Raises EHzlError when one
// cannot be started, after the running ones have ended. `onEnded` may be empty;
// `meanwhile`, when given, runs once in this thread as soon as the first
// children are started (its own work beside theirs); when it raises, the running
// children are waited for before its exception goes on. On a stop request
// (stop_request.h) it asks the running ones to stop, ends those that have not
// within a few seconds, and raises EStopped naming what they were doing.
std::vector<int> RunChildProcesses(const std::vector<ChildProcess>& children, unsigned parallel,
                                   const ChildEnded& onEnded = {}, const std::function<void()>& meanwhile = {});

}  // namespace hzl
