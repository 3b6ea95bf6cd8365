/*
 * Opens, patches and vets files through descriptors, works on paths as text, and runs child
 * processes side by side. File checks use fstat on the open descriptor, so what was checked is
 * what is then read or written, even if the path is renamed meanwhile. RunChildProcesses keeps the
 * live children in one list that its lambdas share: start adds to it, reapOne removes from it, and
 * waitForOne and stopAll loop on reapOne. ScheduleChildren is given these lambdas and returns the
 * text of a failed start, which is raised at the end.
 */
#include "system/build_system.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "system/child_schedule.h"
#include "system/hzl_error.h"
#include "system/stop_request.h"

extern char** environ;

namespace hzl {
namespace {

// Reads errno, so it must be called before anything else, such as a close, can change it.
std::string SystemReason() { return std::strerror(errno); }

// How often a wait for children looks for a stop request, and how long stopped
// children may take to clean up before they are killed.
constexpr int ChildPollMilliseconds = 20;
constexpr int StopGraceMilliseconds = 5000;

std::string IdentityOf(const struct stat& info) {
    return std::to_string(info.st_dev) + ":" + std::to_string(info.st_ino);
}

// Goes on after a short write from where it stopped: 3 of 8 bytes written at offset 100 leave 5
// for offset 103. A return of 0 counts as a full disk, as retrying it could loop forever.
void WriteAll(int descriptor, const void* bytes, std::size_t count, off_t offset, const std::string& path) {
    const auto* next = static_cast<const unsigned char*>(bytes);
    while (count > 0) {
        const ssize_t written = ::pwrite(descriptor, next, count, offset);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) throw EHzlError("cannot write " + path + ": " + (written < 0 ? SystemReason() : "disk full"));
        next += written;
        count -= static_cast<std::size_t>(written);
        offset += written;
    }
}

}  // namespace

InputFile InputFile::Open(const std::string& path) {
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (descriptor < 0) {
        if (errno == ENOENT) throw EHzlError("no such file");
        throw EHzlError("cannot open for reading: " + SystemReason());
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(descriptor);
        throw EHzlError(S_ISDIR(info.st_mode) ? "a folder, not a file" : "not a plain file");
    }
    // Opened without blocking so that a FIFO cannot hold the open; reads block.
    ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
    return InputFile(descriptor, static_cast<std::uint64_t>(info.st_size), IdentityOf(info));
}

InputFile::InputFile(InputFile&& other) noexcept
    : handle_(other.handle_), size_(other.size_), identity_(std::move(other.identity_)) {
    // Gives up the descriptor, so that the moved-from object's destructor does not close the one
    // now owned here.
    other.handle_ = -1;
}

InputFile::~InputFile() {
    if (handle_ >= 0) ::close(static_cast<int>(handle_));
}

std::size_t InputFile::Read(void* buffer, std::size_t count) {
    std::size_t done = 0;
    // A read may return less than asked before the end of the file, so only a 0 ends the loop
    // early; a result below count therefore means the end.
    while (done < count) {
        const ssize_t got = ::read(static_cast<int>(handle_), static_cast<char*>(buffer) + done, count - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) throw EHzlError("read error: " + SystemReason());
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

std::string FileIdentity(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 ? IdentityOf(info) : std::string();
}

void PatchFile(const std::string& path, std::uint64_t offset, const void* bytes, std::size_t count) {
    // Without O_CREAT and O_TRUNC a missing file is an error and the bytes outside the patch stay
    // as they are.
    const int descriptor = ::open(path.c_str(), O_WRONLY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info {};
    if (descriptor < 0 || ::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode)) {
        const std::string reason = descriptor < 0 ? SystemReason() : "not a plain file";
        if (descriptor >= 0) ::close(descriptor);
        throw EHzlError("cannot write " + path + ": " + reason);
    }
    try {
        WriteAll(descriptor, bytes, count, static_cast<off_t>(offset), path);
    } catch (...) {
        ::close(descriptor);
        throw;
    }
    const bool synced = ::fsync(descriptor) == 0;
    const std::string reason = SystemReason();
    if (::close(descriptor) != 0 || !synced) throw EHzlError("cannot write " + path + ": " + reason);
}

std::string CreatePrivateFolder(const std::string& parent, const std::string& prefix) {
    std::string base = parent;
    if (base.empty()) {
        const char* temporary = std::getenv("TMPDIR");
        base = temporary != nullptr && *temporary != '\0' ? temporary : "/tmp";
    }
    std::string path = base + "/" + prefix + "XXXXXX";
    // mkdtemp replaces the six X's in place, hence the writable data(), and makes the folder with
    // mode 0700.
    if (::mkdtemp(path.data()) == nullptr)
        throw EHzlError("cannot create a work folder in " + base + ": " + SystemReason());
    return path;
}

void UsePrivateFolder(const std::string& path) {
    if (::mkdir(path.c_str(), S_IRWXU) != 0 && errno != EEXIST)
        throw EHzlError("cannot create folder " + path + ": " + SystemReason());
    const int descriptor = ::open(path.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) throw EHzlError(path + " is not a folder (or is a link): " + SystemReason());
    struct stat info {};
    const bool known = ::fstat(descriptor, &info) == 0;
    ::close(descriptor);
    if (!known || info.st_uid != ::geteuid())
        throw EHzlError("the folder " + path + " belongs to another account");
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0)
        throw EHzlError("the folder " + path + " may be written by other accounts");
}

// unlink refuses a folder, and rmdir refuses a file or a folder with content, so trying both needs
// no look at the type first.
bool RemovePath(const std::string& path) { return ::unlink(path.c_str()) == 0 || ::rmdir(path.c_str()) == 0; }

std::string OwnExecutablePath() {
    char path[PATH_MAX];
    const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path - 1);
    if (length <= 0) throw EHzlError("cannot find this program's own file: " + SystemReason());
    // readlink adds no terminating zero, so the length it returns bounds the string.
    return std::string(path, static_cast<std::size_t>(length));
}

std::string AbsolutePath(const std::string& path) {
    if (IsAbsolutePath(path)) return path;
    char folder[PATH_MAX];
    if (::getcwd(folder, sizeof folder) == nullptr) throw EHzlError("cannot read the current folder: " + SystemReason());
    return std::string(folder) + "/" + path;
}

bool IsAbsolutePath(const std::string& path) { return !path.empty() && path[0] == '/'; }

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    // A slash at position 0 is the root itself: "/hzl" gives "/", where substr would give an empty
    // string; "/a/b" gives "/a".
    return slash == 0 ? "/" : path.substr(0, slash);
}

// Without a slash, npos + 1 wraps to 0 and the whole path is the name.
std::string FileNameOf(const std::string& path) { return path.substr(path.find_last_of('/') + 1); }

unsigned ProcessorCount() {
    const long count = ::sysconf(_SC_NPROCESSORS_ONLN);
    return count > 0 ? static_cast<unsigned>(count) : 1;
}

std::vector<int> RunChildProcesses(const std::vector<ChildProcess>& children, unsigned parallel,
                                   const ChildEnded& onEnded, const std::function<void()>& meanwhile) {
    std::vector<int> codes(children.size(), -1);
    std::vector<std::pair<pid_t, std::size_t>> running;
    // Reaps one child that has ended, if any; false when none has.
    const auto reapOne = [&] {
        int status = 0;
        pid_t ended;
        // Takes any child of this process, so none may be started elsewhere and waited for there
        // while this runs. WNOHANG gives 0 when none has ended, which matches no entry of the
        // list.
        while ((ended = ::waitpid(-1, &status, WNOHANG)) < 0 && errno == EINTR) {}
        if (ended < 0) running.clear();  // no children left to wait for
        for (auto it = running.begin(); it != running.end(); ++it)
            if (it->first == ended) {
                // An exit with status 3 gives 3; an end by a signal gives -1.
                codes[it->second] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                // Copied before erase invalidates the iterator. The entry is gone before onEnded
                // runs, so an exception from it does not leave a reaped child in the list.
                const std::size_t index = it->second;
                running.erase(it);
                if (onEnded) onEnded(index);
                return true;
            }
        return ended < 0;
    };
    // The children get SIGTERM, which hzl pack answers by removing its partial
    // output; SIGKILL for any still there after the grace time.
    const auto stopAll = [&] {
        std::string tasks;
        for (const auto& [pid, index] : running) {
            ::kill(pid, SIGTERM);
            tasks += (tasks.empty() ? "" : ", ") + children[index].task;
        }
        // 5000 / 20 gives at most 250 rounds; a round that reaps a child skips the sleep but
        // counts as well.
        for (int waited = 0; !running.empty() && waited < StopGraceMilliseconds; waited += ChildPollMilliseconds)
            if (!reapOne()) ::usleep(ChildPollMilliseconds * 1000);
        // A child still in the list has not been reaped, so its pid cannot have passed to another
        // process.
        for (const auto& [pid, index] : running) ::kill(pid, SIGKILL);
        while (!running.empty()) {
            if (!reapOne()) ::usleep(ChildPollMilliseconds * 1000);
        }
        // Comes last, so that no child is left running or unreaped when the stop is raised.
        CheckStopRequest("waiting for " + tasks);
    };
    const auto waitForOne = [&] {
        while (!reapOne())
            if (WaitForStopRequest(ChildPollMilliseconds)) stopAll();
    };
    const auto start = [&](std::size_t index) {
        const ChildProcess& child = children[index];
        std::vector<char*> argv;
        // The pointers borrow the strings held in children, which outlive the spawn call; the cast
        // is there because argv is an array of char*.
        for (const std::string& argument : child.arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
        // O_EXCL makes an existing log an error instead of overwriting it.
        posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, child.errorLog.c_str(),
                                         O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        pid_t pid = 0;
        // posix_spawn returns the error number instead of setting errno, so failed goes to
        // strerror directly. It takes argv[0] as a path and does not search PATH.
        const int failed = ::posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
        posix_spawn_file_actions_destroy(&actions);
        if (failed != 0) return "cannot start " + child.arguments[0] + ": " + std::strerror(failed);
        running.emplace_back(pid, index);
        return std::string();
    };
    const std::string startFailure =
        ScheduleChildren(children.size(), parallel, meanwhile, start, [&] { return running.size(); }, waitForOne, stopAll);
    if (!startFailure.empty()) throw EHzlError(startFailure);
    return codes;
}

}  // namespace hzl
