/*
 * Keeps an exclusive flock on a file in a forked child, so a test sees a lock held by another
 * process. The constructor waits for one byte on the ready pipe telling whether the child got the
 * lock. The child then blocks on the go pipe until the parent's end closes; release, kill and the
 * destructor end it and reap it.
 */
#include "support/LockHoldingProcess.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace ge::test {

LockHoldingProcess::LockHoldingProcess(const std::string& path) {
    int ready[2], go[2];
    if (pipe2(ready, O_CLOEXEC) != 0) return;
    if (pipe2(go, O_CLOEXEC) != 0) {
        close(ready[0]);
        close(ready[1]);
        return;
    }
    const char* name = path.c_str();
    pid_ = fork();
    if (pid_ == 0) {
        // The test program has threads: the child makes system calls only.
        close(ready[0]);
        close(go[1]);
        const int fd = open(name, O_RDWR | O_CREAT | O_CLOEXEC, 0666);
        // With LOCK_NB, a lock already held elsewhere makes the child report 0 instead of waiting;
        // the lock lasts while fd stays open, until _exit.
        const char locked = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0 ? 1 : 0;
        if (write(ready[1], &locked, 1) != 1) _exit(1);
        // Until the parent closes its end (or ends).
        char any;
        while (read(go[0], &any, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
    // With its copy of the write end closed, a child that dies before writing makes read return 0
    // instead of hanging, and holds_ stays false.
    close(ready[1]);
    close(go[0]);
    if (pid_ < 0) {
        close(ready[0]);
        close(go[1]);
        return;
    }
    go_ = go[1];
    char locked = 0;
    ssize_t got;
    do {
        got = read(ready[0], &locked, 1);
    } while (got < 0 && errno == EINTR);
    close(ready[0]);
    holds_ = got == 1 && locked == 1;
}

LockHoldingProcess::~LockHoldingProcess() {
    release();
}

void LockHoldingProcess::release() {
    if (go_ >= 0) {
        close(go_);
        go_ = -1;
    }
    wait();
}

void LockHoldingProcess::kill() {
    // The child is killed before go_ closes, so it never reaches its own exit after the read.
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    wait();
    if (go_ >= 0) {
        close(go_);
        go_ = -1;
    }
}

void LockHoldingProcess::wait() {
    if (pid_ <= 0) return;
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    // Once pid_ is reset, later calls return at once, so the destructor after release or kill does
    // nothing more.
    pid_ = -1;
    holds_ = false;
}

}  // namespace ge::test
