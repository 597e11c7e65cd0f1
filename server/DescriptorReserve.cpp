/*
 * Keeps descriptors aside as /dev/null placeholders and trades them for a database connection's
 * files or socket under the process-wide accept lock held alone. open closes a share's
 * placeholders, runs the step, then keeps the candidates the step left open and reopens the rest;
 * close runs the closer and reopens placeholders for the share's descriptors now free. Every
 * public call takes the lock alone, so reopen and settle run only under it.
 */
#include "DescriptorReserve.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>

namespace velloria {

namespace {

int openPlaceholder() {
    // O_CLOEXEC keeps placeholders out of child processes; -1 when the system has no descriptor
    // left, where reopen stops.
    return ::open("/dev/null", O_RDONLY | O_CLOEXEC);
}

bool isOpen(int fd) {
    // F_GETFD fails only on a descriptor that is not open, so this tells whether the step's files
    // took a freed number.
    return ::fcntl(fd, F_GETFD) != -1;
}

}  // namespace

std::shared_mutex& DescriptorReserve::acceptLock() {
    static std::shared_mutex lock;
    return lock;
}

DescriptorReserve::DescriptorReserve(size_t connections) {
    std::unique_lock<std::shared_mutex> alone(acceptLock());
    reopen(connections * kDescriptorsPerDatabaseConnection);
}

DescriptorReserve::~DescriptorReserve() {
    std::unique_lock<std::shared_mutex> alone(acceptLock());
    for (int fd : _placeholders) ::close(fd);
}

void DescriptorReserve::open(Share& share, const std::function<void()>& step) {
    std::unique_lock<std::shared_mutex> alone(acceptLock());
    // The share's descriptors: those it took before, and its placeholders,
    // given up now for the step to take.
    std::vector<int> candidates = share._taken;
    // Tops the candidates up to kDescriptorsPerDatabaseConnection: a share with one taken
    // descriptor closes three placeholders, whose numbers the step may then open.
    while (candidates.size() < kDescriptorsPerDatabaseConnection && !_placeholders.empty()) {
        ::close(_placeholders.back());
        candidates.push_back(_placeholders.back());
        _placeholders.pop_back();
    }
    try {
        step();
    } catch (...) {
        // A step that throws still settles, so the numbers it left free become placeholders again
        // before the rethrow.
        settle(share, candidates);
        throw;
    }
    settle(share, candidates);
}

void DescriptorReserve::close(Share& share, const std::function<void()>& close) {
    std::unique_lock<std::shared_mutex> alone(acceptLock());
    close();
    const size_t freed = static_cast<size_t>(
        std::count_if(share._taken.begin(), share._taken.end(), [](int fd) { return !isOpen(fd); }));
    share._taken.clear();
    reopen(freed);
}

void DescriptorReserve::reopen(size_t count) {
    for (size_t i = 0; i < count; ++i) {
        const int fd = openPlaceholder();
        if (fd < 0) return;
        _placeholders.push_back(fd);
    }
}

void DescriptorReserve::settle(Share& share, const std::vector<int>& candidates) {
    share._taken.clear();
    for (int fd : candidates) {
        if (isOpen(fd)) share._taken.push_back(fd);
    }
    // Four candidates of which three are open now: one placeholder reopened.
    reopen(candidates.size() - share._taken.size());
}

}  // namespace velloria
