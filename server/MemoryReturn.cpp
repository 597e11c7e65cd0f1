/*
 * Trims the heap from a thread that wakes each second or when stopping() sets the flag under the
 * mutex and signals the condition variable.
 */
#include "MemoryReturn.h"

#include <malloc.h>

#include <utility>

namespace velloria {

namespace {

constexpr auto kLook = std::chrono::seconds(1);

}  // namespace

MemoryReturn::MemoryReturn(std::function<bool()> due, std::chrono::milliseconds interval)
    : _due(std::move(due)), _interval(interval), _thread([this] { run(); }) {}

MemoryReturn::~MemoryReturn() {
    stop();
}

void MemoryReturn::stopping() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        _stopping = true;
    }
    _stopped.notify_all();
}

void MemoryReturn::stop() {
    stopping();
    if (_thread.joinable()) _thread.join();
}

void MemoryReturn::run() {
    auto next = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(_mutex);
    while (!_stopped.wait_for(lock, kLook, [this] { return _stopping; })) {
        const auto now = std::chrono::steady_clock::now();
        // Since next starts at now, the first due check trims at once; later trims come at least
        // interval apart.
        if (now < next || !_due()) continue;
        next = now + _interval;
        // Unlocked during the trim so stopping() sets the flag without waiting for it.
        lock.unlock();
        malloc_trim(0);
        lock.lock();
    }
}

}  // namespace velloria
