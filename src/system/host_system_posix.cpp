#include "system/host_system.h"

#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "system/hzl_error.h"

namespace hzl {

FileStatus QueryFile(const std::string& path) {
    struct stat info {};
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

}  // namespace hzl
