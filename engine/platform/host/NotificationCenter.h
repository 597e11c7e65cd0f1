#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ge::host {

// Named notices without payload, posted to every observer of the name on the
// posting thread.
class NotificationCenter {
  public:
    static NotificationCenter& defaultCenter();

    // observer identifies the registration for removeObserver.
    void addObserver(const void* observer, const std::string& name, std::function<void()> handler);
    void removeObserver(const void* observer);
    void post(const std::string& name);

  private:
    struct Entry {
        const void* observer;
        std::string name;
        std::function<void()> handler;
    };
    std::mutex mutex_;
    std::vector<Entry> entries_;
};

}  // namespace ge::host
