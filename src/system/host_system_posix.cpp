/*
 * Answers questions about files, random bytes, the terminal and the PATH with POSIX calls.
 * Operations that fail raise EHzlError with the reason, while failed queries answer false or an
 * empty status. The reason comes from errno, so it has to be fetched before another call can
 * change it.
 */
#include "system/host_system.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "system/hzl_error.h"

namespace hzl {

FileStatus QueryFile(const std::string& path) {
    struct stat info {};
    // stat follows symbolic links, so a link is judged by its target, and a dangling one counts as
    // missing.
    if (stat(path.c_str(), &info) != 0) return {};
    return {true, S_ISREG(info.st_mode), S_ISDIR(info.st_mode), static_cast<std::uint64_t>(info.st_size)};
}

bool IsSameFile(const std::string& first, const std::string& second) {
    struct stat a {}, b {};
    return stat(first.c_str(), &a) == 0 && stat(second.c_str(), &b) == 0 && a.st_dev == b.st_dev &&
           a.st_ino == b.st_ino;
}

void MoveIntoPlace(const std::string& from, const std::string& to) {
    if (std::rename(from.c_str(), to.c_str()) != 0)
        throw EHzlError("cannot rename " + from + " to " + to + ": " + LastSystemErrorText());
}

void CreateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) != 0)
        throw EHzlError("cannot create folder " + path + ": " + LastSystemErrorText());
}

std::string PathInFolder(const std::string& folder, const std::string& name) {
    return folder.empty() || folder.back() == '/' ? folder + name : folder + "/" + name;
}

bool IsPathSeparator(char c) { return c == '/'; }

void FillRandom(unsigned char* bytes, std::size_t count) {
    if (getrandom(bytes, count, 0) != static_cast<ssize_t>(count))
        throw EHzlError("no random numbers from the system: " + LastSystemErrorText());
}

std::string LastSystemErrorText() { return std::strerror(errno); }

bool LastFailureWasExistingPath() { return errno == EEXIST; }

bool StderrIsTerminal() { return isatty(STDERR_FILENO) != 0; }

bool ProgramOnPath(const std::string& name) {
    const char* const path = std::getenv("PATH");
    if (path == nullptr) return false;
    const std::string folders = path;
    for (std::size_t start = 0;;) {
        // The last entry has no colon after it, so find gives npos and min turns that into the
        // length. "/bin::/usr/bin" gives "/bin", an empty entry and "/usr/bin".
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        std::string program(folders, start, end - start);
        if (program.empty()) program.push_back('.');  // as execvp takes an empty entry
        program.append("/").append(name);
        // Folders usually carry the execute bit too, so access alone would accept a folder of that
        // name.
        if (QueryFile(program).regular && access(program.c_str(), X_OK) == 0) return true;
        if (end == folders.size()) return false;
        start = end + 1;
    }
}

}  // namespace hzl
