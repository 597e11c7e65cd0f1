#pragma once

#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace velloria::test {

// Standard error replaced, while it lives, by a socket that keeps writes
// apart: what one write() sent arrives as one message.
class StderrWrites {
  public:
    StderrWrites() {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0, pair) != 0) return;
        _read = pair[0];
        _saved = dup(STDERR_FILENO);
        dup2(pair[1], STDERR_FILENO);
        close(pair[1]);
    }
    ~StderrWrites() { end(); }
    StderrWrites(const StderrWrites&) = delete;
    StderrWrites& operator=(const StderrWrites&) = delete;

    // Puts standard error back; every write made to it meanwhile.
    std::vector<std::string> end() {
        std::vector<std::string> writes;
        if (_read < 0) return writes;
        std::fflush(stderr);
        dup2(_saved, STDERR_FILENO);
        close(_saved);
        std::vector<char> buffer(1 << 16);
        for (;;) {
            ssize_t n = recv(_read, buffer.data(), buffer.size(), MSG_DONTWAIT);
            if (n <= 0) break;
            writes.emplace_back(buffer.data(), static_cast<size_t>(n));
        }
        close(_read);
        _read = -1;
        return writes;
    }

  private:
    int _read = -1;
    int _saved = -1;
};

}  // namespace velloria::test
