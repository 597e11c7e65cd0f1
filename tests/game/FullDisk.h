#pragma once

#include <sys/resource.h>

#include <csignal>

namespace game::test {

// A full disk while it lives: every file of the process stops growing at its
// current size (writes beyond fail with EFBIG instead of raising SIGXFSZ).
class FullDisk {
  public:
    FullDisk() {
        getrlimit(RLIMIT_FSIZE, &_saved);
        _handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = _saved;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~FullDisk() {
        setrlimit(RLIMIT_FSIZE, &_saved);
        std::signal(SIGXFSZ, _handler);
    }
    FullDisk(const FullDisk&) = delete;
    FullDisk& operator=(const FullDisk&) = delete;

  private:
    rlimit _saved{};
    void (*_handler)(int) = SIG_DFL;
};

}  // namespace game::test
