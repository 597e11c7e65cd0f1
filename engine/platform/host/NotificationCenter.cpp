/*
 * Keeps observer entries in one vector under one mutex; post copies the handlers registered for a
 * name and calls them in registration order on the posting thread.
 */
#include "platform/host/NotificationCenter.h"

namespace ge::host {

NotificationCenter& NotificationCenter::defaultCenter() {
    // Allocated on first use and never deleted, so it stays usable while static objects are
    // destroyed.
    static NotificationCenter* center = new NotificationCenter();
    return *center;
}

// Duplicates are kept: registering the same observer and name twice makes each post call the
// handler twice.
void NotificationCenter::addObserver(const void* observer, const std::string& name, std::function<void()> handler) {
    std::lock_guard<std::mutex> lock(mutex_);
    entries_.push_back({observer, name, std::move(handler)});
}

void NotificationCenter::removeObserver(const void* observer) {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->observer == observer)
            it = entries_.erase(it);
        else
            ++it;
    }
}

void NotificationCenter::post(const std::string& name) {
    std::vector<std::function<void()>> handlers;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& entry : entries_)
            if (entry.name == name) handlers.push_back(entry.handler);
    }
    // Outside the lock, so that a handler may add or remove observers.
    for (auto& handler : handlers) handler();
}

}  // namespace ge::host
