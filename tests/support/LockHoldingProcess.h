#pragma once

#include <sys/types.h>

#include <string>

namespace ge::test {

// Another process holding the lock of a file (made if missing), as another copy
// of the game writing that file does: a child process that locks the file, and
// keeps the lock until it is let go or killed.
class LockHoldingProcess {
  public:
    explicit LockHoldingProcess(const std::string& path);
    // Lets the process go (as release()).
    ~LockHoldingProcess();
    LockHoldingProcess(const LockHoldingProcess&) = delete;
    LockHoldingProcess& operator=(const LockHoldingProcess&) = delete;

    // Whether the process holds the lock (it has taken it before the constructor returned).
    bool holdsLock() const { return holds_; }
    // The process ends as it should, letting go of the lock.
    void release();
    // The process is killed, as a run of the game can be; the lock goes with it.
    void kill();

  private:
    void wait();
    pid_t pid_ = -1;
    int go_ = -1;
    bool holds_ = false;
};

}  // namespace ge::test
