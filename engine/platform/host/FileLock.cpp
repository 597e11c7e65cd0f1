#include "platform/host/FileLock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace ge::host {
namespace {

// Times create() makes its file again after another process removed it before
// it was locked (each time only in the moment between making and locking it).
constexpr int kCreateAttempts = 16;

void setReason(std::string* reason, const std::string& text) {
    if (reason) *reason = text;
}

// flock() that goes on after a signal.
int lockFile(int fd, int operation) {
    int result;
    do {
        result = ::flock(fd, operation);
    } while (result != 0 && errno == EINTR);
    return result;
}

// Whether the path still names the file open as fd (and not another file made
// in its place after it was removed).
bool namesOpenFile(const std::string& path, int fd) {
    struct stat open, named;
    return ::fstat(fd, &open) == 0 && ::stat(path.c_str(), &named) == 0 && open.st_dev == named.st_dev &&
           open.st_ino == named.st_ino;
}

}  // namespace

std::unique_ptr<FileLock> FileLock::create(const std::string& path, std::string* reason) {
    for (int attempt = 0; attempt < kCreateAttempts; ++attempt) {
        // Exclusive making: no two processes ever take the same new file as theirs.
        const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            if (error == EINTR) continue;
            if (error != EEXIST) {
                setReason(reason, std::strerror(error));
                return nullptr;
            }
            std::string why;
            const Removal removal = removeUnlessLocked(path, &why);
            if (removal == Removal::InUse) {
                setReason(reason, "another process is writing it");
                return nullptr;
            }
            if (removal == Removal::Failed) {
                setReason(reason, "a file left there cannot be removed (" + why + ")");
                return nullptr;
            }
            // Left behind and now gone: the file is made afresh.
            continue;
        }
        // Until it is locked, a process clearing files left behind may take the new
        // file for one and remove it: it holds the lock only while it removes the
        // file, so this waits that long at most, and then makes the file again.
        if (lockFile(fd, LOCK_EX) != 0) {
            const int error = errno;
            setReason(reason, std::string("cannot lock it: ") + std::strerror(error));
            ::close(fd);
            return nullptr;
        }
        if (namesOpenFile(path, fd)) return std::unique_ptr<FileLock>(new FileLock(fd));
        ::close(fd);
    }
    setReason(reason, "other processes removed it each time it was made");
    return nullptr;
}

FileLock::Removal FileLock::removeUnlessLocked(const std::string& path, std::string* reason) {
    // Without O_NONBLOCK, opening a named pipe would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) return Removal::Missing;
        setReason(reason, std::strerror(error));
        return Removal::Failed;
    }
    Removal result = Removal::Removed;
    if (lockFile(fd, LOCK_EX | LOCK_NB) != 0) {
        const int error = errno;
        if (error == EWOULDBLOCK) {
            result = Removal::InUse;
        } else {
            setReason(reason, std::string("cannot lock it: ") + std::strerror(error));
            result = Removal::Failed;
        }
    } else if (!namesOpenFile(path, fd)) {
        // Removed after it was opened here, and perhaps made again by a writer.
        struct stat named;
        result = ::stat(path.c_str(), &named) == 0 ? Removal::InUse : Removal::Missing;
    } else if (::unlink(path.c_str()) != 0) {
        const int error = errno;
        setReason(reason, std::strerror(error));
        result = error == ENOENT ? Removal::Missing : Removal::Failed;
    }
    // Held until the file is gone, so that its writer cannot take it meanwhile.
    ::close(fd);
    return result;
}

FileLock::~FileLock() {
    ::close(fd_);
}

}  // namespace ge::host
