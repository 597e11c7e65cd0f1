#pragma once

#include <memory>
#include <string>

namespace ge::host {

// An advisory lock that a process holds on a file while it writes it, so that
// other processes can tell a file in use from one that a process left behind
// when it ended: the system lets go of a process's locks as it ends, however it
// ends (killed included). Only processes that look at these locks see them
// (flock(2) locks of the whole file; another process's lock, and another lock
// of this process, both count). The lock is not passed on to programs this
// process starts.
class FileLock {
  public:
    // Makes a new empty file at path and locks it. A file already there is
    // replaced only when no process holds its lock (it was left behind). Null,
    // with the reason in *reason (if given), when a process holds it or the
    // file cannot be made.
    static std::unique_ptr<FileLock> create(const std::string& path, std::string* reason = nullptr);

    enum class Removal {
        Removed,
        // A process holds its lock (or a new file took its place meanwhile): left as it is.
        InUse,
        // Nothing was there.
        Missing,
        // It could not be examined or removed; the reason in *reason (if given).
        Failed,
    };
    // Removes the file at path unless a process holds its lock.
    static Removal removeUnlessLocked(const std::string& path, std::string* reason = nullptr);

    // Lets go of the lock; the file stays (under whatever name it has now).
    ~FileLock();
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;

  private:
    explicit FileLock(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace ge::host
