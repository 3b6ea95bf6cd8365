#pragma once
// The run-time file routines the container code relies on.
//
// A handle greater than 0 is an open file; a failed open or create returns a
// negative value. Opening for reading takes plain files only: a pipe, device or
// folder is refused without waiting for a writer. Creating never writes through
// a symbolic link at the path. Read and write return the byte count, fewer than asked at the
// end of a file (0 at its end), negative on failure. Opened files are not shared
// with other openers. Paths are 8-bit texts: in the ANSI code page for the
// default routines, in UTF-8 for Utf8PathFileRoutines and for the two calls
// outside fileRoutines below (FileOpenReadShared, FileCreateNew), which only the
// tools make.
//
// Every call goes through fileRoutines, the one seam where tests put wrappers
// that fail or come up short at a chosen call; production uses the defaults.

#include <cstdint>
#include <string>

namespace platform {

using FileHandle = std::int32_t;

struct FileRoutines {
    FileHandle (*openRead)(const char* path);  // existing file, read access only
    FileHandle (*create)(const char* path);    // new or truncated, read and write
    std::int32_t (*read)(FileHandle file, void* buffer, std::int32_t count);
    std::int32_t (*write)(FileHandle file, const void* buffer, std::int32_t count);
    void (*flush)(FileHandle file);            // to disk; the result is not reported
    void (*close)(FileHandle file);
    bool (*remove)(const char* path);
};

// The routines in use; DefaultFileRoutines() gives the real ones back.
extern FileRoutines fileRoutines;
FileRoutines DefaultFileRoutines() noexcept;

// The same routines for a program that keeps its paths in UTF-8 (the sample
// Setup.exe, which must reach folders whose names the ANSI code page cannot
// spell). On Windows they open and delete through the wide API; on POSIX paths
// are bytes already, and they are the defaults.
FileRoutines Utf8PathFileRoutines() noexcept;

inline FileHandle FileOpenRead(const std::string& path) { return fileRoutines.openRead(path.c_str()); }
inline FileHandle FileCreate(const std::string& path) { return fileRoutines.create(path.c_str()); }
inline std::int32_t FileRead(FileHandle file, void* buffer, std::int32_t count) {
    return fileRoutines.read(file, buffer, count);
}
inline std::int32_t FileWrite(FileHandle file, const void* buffer, std::int32_t count) {
    return fileRoutines.write(file, buffer, count);
}
inline void FileFlush(FileHandle file) { fileRoutines.flush(file); }
inline void FileClose(FileHandle file) { fileRoutines.close(file); }
inline bool FileDelete(const std::string& path) { return fileRoutines.remove(path.c_str()); }

// Opens an existing file for reading only, shared with other such readers but
// with no writer: for tools that only look at a file, which another process may
// be reading or running at the same time. The handle is read and closed with the
// routines above; the call is not part of fileRoutines, as the expansion never
// makes it.
FileHandle FileOpenReadShared(const std::string& path);

// Creates a new file at `path` for reading and writing, failing when anything
// (a file, a folder, a link, even a dangling one) is there already: for a file
// that must be this process's own. Closed with FileClose.
FileHandle FileCreateNew(const std::string& path);

// Reads up to `count` bytes at `offset` without moving the file position; the
// byte count as FileRead gives it.
std::int32_t FileReadAt(FileHandle file, std::uint64_t offset, void* buffer, std::int32_t count);

// The size of an open file in bytes; negative when the system cannot tell it.
std::int64_t FileSizeOf(FileHandle file);

}  // namespace platform
