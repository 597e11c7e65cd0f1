/*
 * One static mutex keeps lines whole, and the loop covers short writes: a write cut by a signal is
 * retried, any other failure drops the rest of the line.
 */
#include "Log.h"

#include <unistd.h>

#include <cerrno>
#include <mutex>

namespace velloria {

void logLine(const std::string& line) {
    static std::mutex mutex;
    const std::string text = line + "\n";
    std::lock_guard<std::mutex> lock(mutex);
    size_t written = 0;
    while (written < text.size()) {
        ssize_t n = ::write(STDERR_FILENO, text.data() + written, text.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        written += static_cast<size_t>(n);
    }
}

}  // namespace velloria
