// The run-time file routines over POSIX calls.
//
// A handle is the descriptor plus 1, so that 0 never names an open file and every
// failure (-1 from the system) stays negative. POSIX has no share modes; an
// exclusive advisory lock (flock) stands in for "not shared", so that a second
// opener going through these routines fails as it would on Windows, and a shared
// one for "shared with readers".
//
// Reads open without blocking (a FIFO would otherwise wait for a writer) and
// keep the descriptor only when its own status says it is a plain file, so the
// check holds for what was opened, not for what the path named a moment before.

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/file_io.h"

namespace platform {
namespace {

constexpr FileHandle FailedHandle = -1;
constexpr std::int32_t FailedCount = -1;

FileHandle HandleOf(int descriptor) { return descriptor + 1; }
int DescriptorOf(FileHandle file) { return file - 1; }

// Takes the lock (LOCK_EX or LOCK_SH) on a fresh descriptor, or closes it and fails.
FileHandle LockedHandle(int descriptor, int lock = LOCK_EX) {
    if (descriptor < 0) return FailedHandle;
    if (::flock(descriptor, lock | LOCK_NB) != 0) {
        ::close(descriptor);
        return FailedHandle;
    }
    return HandleOf(descriptor);
}

int OpenPlainFileForReading(const char* path) {
    const int descriptor = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (descriptor < 0) return descriptor;
    struct stat status {};
    if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(descriptor);
        errno = EINVAL;
        return -1;
    }
    return descriptor;
}

FileHandle PosixOpenRead(const char* path) { return LockedHandle(OpenPlainFileForReading(path)); }

constexpr mode_t NewFileMode = S_IRUSR | S_IWUSR | S_IRGRP | S_IWGRP | S_IROTH | S_IWOTH;

// The file is cut to length 0 only once the lock is held, so that a file another
// opener holds is left as it is.
FileHandle PosixCreate(const char* path) {
    const FileHandle file = LockedHandle(::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, NewFileMode));
    if (file < 0) return FailedHandle;
    if (::ftruncate(DescriptorOf(file), 0) != 0) {
        ::close(DescriptorOf(file));
        return FailedHandle;
    }
    return file;
}

// Both transfers loop until the count is done, so that a signal or a pipe never
// shows up as a short count; short means end of file (read) or a full device
// (write). A failure after some bytes moved reports those bytes.
template <typename Transfer>
std::int32_t TransferAll(std::int32_t count, Transfer transfer) {
    std::int32_t done = 0;
    while (done < count) {
        const ssize_t moved = transfer(done, count - done);
        if (moved < 0 && errno == EINTR) continue;
        if (moved < 0) return done > 0 ? done : FailedCount;
        if (moved == 0) break;
        done += static_cast<std::int32_t>(moved);
    }
    return done;
}

std::int32_t PosixRead(FileHandle file, void* buffer, std::int32_t count) {
    auto* const bytes = static_cast<unsigned char*>(buffer);
    return TransferAll(count, [&](std::int32_t offset, std::int32_t left) {
        return ::read(DescriptorOf(file), bytes + offset, static_cast<size_t>(left));
    });
}

std::int32_t PosixWrite(FileHandle file, const void* buffer, std::int32_t count) {
    const auto* const bytes = static_cast<const unsigned char*>(buffer);
    return TransferAll(count, [&](std::int32_t offset, std::int32_t left) {
        return ::write(DescriptorOf(file), bytes + offset, static_cast<size_t>(left));
    });
}

// Only bytes written to the file need the disk. An input, open for reading only,
// has none, and neither has a file that is still empty, such as a staged output
// that is yet to be created again by name; each fsync would cost a journal commit.
void PosixFlush(FileHandle file) {
    const int descriptor = DescriptorOf(file);
    if ((::fcntl(descriptor, F_GETFL) & O_ACCMODE) == O_RDONLY) return;
    struct stat status {};
    if (::fstat(descriptor, &status) == 0 && status.st_size == 0) return;
    ::fsync(descriptor);
}

void PosixClose(FileHandle file) { ::close(DescriptorOf(file)); }

bool PosixRemove(const char* path) { return ::unlink(path) == 0; }

}  // namespace

FileHandle FileOpenReadShared(const std::string& path) {
    return LockedHandle(OpenPlainFileForReading(path.c_str()), LOCK_SH);
}

FileHandle FileCreateNew(const std::string& path) {
    return LockedHandle(::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, NewFileMode));
}

std::int32_t FileReadAt(FileHandle file, std::uint64_t offset, void* buffer, std::int32_t count) {
    auto* const bytes = static_cast<unsigned char*>(buffer);
    return TransferAll(count, [&](std::int32_t done, std::int32_t left) {
        return ::pread(DescriptorOf(file), bytes + done, static_cast<size_t>(left), static_cast<off_t>(offset + done));
    });
}

std::int64_t FileSizeOf(FileHandle file) {
    struct stat status {};
    if (::fstat(DescriptorOf(file), &status) != 0) return -1;
    return status.st_size;
}

FileRoutines DefaultFileRoutines() noexcept {
    return {PosixOpenRead, PosixCreate, PosixRead, PosixWrite, PosixFlush, PosixClose, PosixRemove};
}

// POSIX paths are bytes: UTF-8 ones need nothing of their own.
FileRoutines Utf8PathFileRoutines() noexcept { return DefaultFileRoutines(); }

}  // namespace platform
