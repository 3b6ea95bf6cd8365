#pragma once
// What the tool needs from the operating system beyond the run-time file
// routines: file status with 64-bit sizes, file identity, an atomic rename into
// place, folders, the names of files taken from a pre-installer, random names
// for temporary files, the reason of a failed call, whether stderr is a
// terminal and whether a program is on the PATH.
// One implementation per platform (host_system_posix.cpp, host_system_win32.cpp),
// chosen by the build.

#include <cstddef>
#include <cstdint>
#include <string>

namespace hzl {

struct FileStatus {
    bool exists = false;
    bool regular = false;      // a plain file, not a folder, device or pipe
    bool folder = false;
    std::uint64_t sizeInBytes = 0;
};

FileStatus QueryFile(const std::string& path);

// True when both paths exist and name the same file (device and inode, or
// volume and file index), however differently they are written.
bool IsSameFile(const std::string& first, const std::string& second);

// Renames `from` to `to`, replacing a file at `to`; raises EHzlError naming the
// reason when the system refuses.
void MoveIntoPlace(const std::string& from, const std::string& to);

// Creates the folder `path` (its parent must exist); raises EHzlError naming the
// reason when the system refuses.
void CreateFolder(const std::string& path);

// `name` inside `folder`, joined with the system's separator.
std::string PathInFolder(const std::string& folder, const std::string& name);

// A file name from a pre-installer's payload table (Windows-1252) as the tool
// names files and shows text: UTF-8, on Windows too, where paths go to the wide
// API as UTF-16.
std::string SystemFileName(const std::string& ansiName);

bool IsPathSeparator(char c);
// Fills `bytes` from the system's random source, for names nobody can guess
// beforehand; raises EHzlError when the source fails.
void FillRandom(unsigned char* bytes, std::size_t count);
// The system's text for why the last call failed ("Permission denied").
std::string LastSystemErrorText();
// True when the last call failed because something exists at the path already.
bool LastFailureWasExistingPath();
bool StderrIsTerminal();
// True when `name` is a program the system would start from the PATH (on
// Windows with ".exe" added when it has no extension).
bool ProgramOnPath(const std::string& name);

}  // namespace hzl
