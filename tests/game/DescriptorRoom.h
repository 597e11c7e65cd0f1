#pragma once

#include <dirent.h>
#include <sys/resource.h>

#include <cstddef>
#include <cstdlib>
#include <set>

namespace game::test {

// While it lives the process may open `room` descriptors more and no more: its
// soft limit of open files is lowered to the number past the room-th one free
// (descriptors open above the limit take none of the numbers below it). Nothing
// else of the test opens or closes descriptors meanwhile.
class DescriptorRoom {
  public:
    explicit DescriptorRoom(size_t room) {
        std::set<long> open;
        DIR* folder = opendir("/proc/self/fd");
        if (!folder) return;
        const int reading = dirfd(folder);
        while (const dirent* entry = readdir(folder)) {
            const long fd = std::strtol(entry->d_name, nullptr, 10);
            if (entry->d_name[0] != '.' && fd != reading) open.insert(fd);
        }
        closedir(folder);
        long limit = 0;
        for (size_t free = 0;; ++limit) {
            if (open.count(limit)) continue;
            if (free == room) break;
            ++free;
        }
        lowerTo(static_cast<rlim_t>(limit));
    }
    ~DescriptorRoom() {
        if (lowered_) setrlimit(RLIMIT_NOFILE, &saved_);
    }
    DescriptorRoom(const DescriptorRoom&) = delete;
    DescriptorRoom& operator=(const DescriptorRoom&) = delete;

    bool lowered() const { return lowered_; }

  protected:
    // The soft limit of open files itself, while it lives.
    struct Limit {
        rlim_t value;
    };
    explicit DescriptorRoom(Limit limit) { lowerTo(limit.value); }

  private:
    // Lowers the soft limit to `limit`, below the one the process has.
    void lowerTo(rlim_t limit) {
        if (getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
        rlimit lowered = saved_;
        lowered.rlim_cur = limit;
        lowered_ = lowered.rlim_cur < saved_.rlim_cur && setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }

    rlimit saved_{};
    bool lowered_ = false;
};

// While it lives the process has no descriptor to spare: every open fails
// with EMFILE.
class NoDescriptorLeft : public DescriptorRoom {
  public:
    NoDescriptorLeft() : DescriptorRoom(0) {}
};

}  // namespace game::test
