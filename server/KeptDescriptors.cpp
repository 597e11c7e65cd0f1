/*
 * Keeps spare descriptors open on /dev/null and guards their release and refill with one
 * process-wide reader-writer lock: ForAccept takes it shared, Alone takes it exclusive and marks
 * the thread. Both guards skip the lock when the mark is set, so code already holding it alone can
 * nest either without deadlocking itself.
 */
#include "KeptDescriptors.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <shared_mutex>

namespace velloria {

namespace {

// One for the whole process, whatever servers and databases it has: they all
// draw on its one table of descriptors.
std::shared_mutex& acceptLock() {
    static std::shared_mutex lock;
    return lock;
}

// Set only by the Alone that took the lock; a nested Alone leaves it alone, so only the outermost
// one clears it and unlocks.
thread_local bool tHeldAlone = false;

}  // namespace

KeptDescriptors::Alone::Alone() : _took(!tHeldAlone) {
    if (!_took) return;
    acceptLock().lock();
    tHeldAlone = true;
}

KeptDescriptors::Alone::~Alone() {
    if (!_took) return;
    tHeldAlone = false;
    acceptLock().unlock();
}

bool KeptDescriptors::Alone::held() {
    return tHeldAlone;
}

KeptDescriptors::ForAccept::ForAccept() : _took(!tHeldAlone) {
    if (_took) acceptLock().lock_shared();
}

KeptDescriptors::ForAccept::~ForAccept() {
    if (_took) acceptLock().unlock_shared();
}

KeptDescriptors::KeptDescriptors(size_t whole) : _whole(whole) {
    Alone alone;
    keep(alone);
}

// Closing under the lock keeps an accept from taking a number between these closes.
KeptDescriptors::~KeptDescriptors() {
    Alone alone;
    for (int fd : _descriptors) ::close(fd);
}

// Takes from the back and returns fewer than count when fewer are kept; the numbers returned are
// closed already, free for the next open.
std::vector<int> KeptDescriptors::giveUp(const Alone&, size_t count) {
    std::vector<int> given;
    while (given.size() < count && !_descriptors.empty()) {
        given.push_back(_descriptors.back());
        ::close(_descriptors.back());
        _descriptors.pop_back();
    }
    _kept.store(_descriptors.size(), std::memory_order_relaxed);
    return given;
}

bool KeptDescriptors::keep(const Alone&, size_t count) {
    // Capped at the whole given at construction; stops at the first failed open, and then reports
    // false.
    count = std::min(count, _whole);
    while (_descriptors.size() < count) {
        const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (fd < 0) break;
        _descriptors.push_back(fd);
    }
    _kept.store(_descriptors.size(), std::memory_order_relaxed);
    return _descriptors.size() >= count;
}

}  // namespace velloria
