#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

namespace game::test {

// While it lives the process has no descriptor to spare: its soft limit is the
// lowest free descriptor, so every open fails with EMFILE. Nothing else of the
// test runs meanwhile.
class NoDescriptorLeft {
  public:
    NoDescriptorLeft() {
        const int lowest = ::open("/dev/null", O_RDONLY);
        if (lowest < 0 || getrlimit(RLIMIT_NOFILE, &saved_) != 0) return;
        ::close(lowest);
        rlimit lowered = saved_;
        lowered.rlim_cur = static_cast<rlim_t>(lowest);
        lowered_ = setrlimit(RLIMIT_NOFILE, &lowered) == 0;
    }
    ~NoDescriptorLeft() {
        if (lowered_) setrlimit(RLIMIT_NOFILE, &saved_);
    }
    NoDescriptorLeft(const NoDescriptorLeft&) = delete;
    NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;

    bool lowered() const { return lowered_; }

  private:
    rlimit saved_{};
    bool lowered_ = false;
};

}  // namespace game::test
