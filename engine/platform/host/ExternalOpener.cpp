#include "platform/host/ExternalOpener.h"

#include "foundation/Log.h"

#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

extern char** environ;

namespace ge::host {

namespace {

using TimePoint = std::chrono::steady_clock::time_point;

// When an opener ended, noted by the thread that waits for it.
struct OpenerEnd {
    std::atomic<bool> ended{false};
    TimePoint at;  // written before ended is set
};

struct RunningOpener {
    pid_t pid = 0;
    std::string url;
    std::function<void(bool)> answered;
    TimePoint started;
    std::shared_ptr<OpenerEnd> end;
};

std::mutex& clockMutex() {
    static std::mutex mutex;
    return mutex;
}

std::function<TimePoint()>& openerClock() {
    static std::function<TimePoint()> clock;
    return clock;
}

// Read on the main thread and on the threads that wait for openers.
TimePoint openerNow() {
    std::lock_guard<std::mutex> lock(clockMutex());
    return openerClock() ? openerClock()() : std::chrono::steady_clock::now();
}

// How the opener ended, for the log.
std::string describeEnd(int status) {
    if (WIFEXITED(status)) return "exit status " + std::to_string(WEXITSTATUS(status));
    if (WIFSIGNALED(status)) return "signal " + std::to_string(WTERMSIG(status));
    return "status " + std::to_string(status);
}

// Notes the moment the opener ends, as it ends: the main loop may not turn for a
// long while then (the window in the background while the browser has the
// focus, a screen being built), and the opener's running time must not grow by
// it. The process is left to be reaped by the poll. Detached: an opener still
// running when the program ends holds nothing that must be released.
void watchForEnd(pid_t pid, const std::shared_ptr<OpenerEnd>& end) {
    std::thread([pid, end] {
        siginfo_t info{};
        while (waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOWAIT) != 0 && errno == EINTR) {
        }
        end->at = openerNow();
        end->ended.store(true, std::memory_order_release);
    }).detach();
}

// The openers started and not yet reaped (main thread only).
std::vector<RunningOpener>& runningOpeners() {
    static std::vector<RunningOpener> openers;
    return openers;
}

}  // namespace

bool openExternalURL(const std::string& url, std::function<void(bool opened)> answered) {
    static const char* const schemes[] = {"http://", "https://", "mailto:"};
    bool allowed = false;
    for (const char* scheme : schemes) {
        if (url.compare(0, std::strlen(scheme), scheme) == 0) allowed = true;
    }
    // A control character or a leading dash could be read as something other than an address.
    for (char c : url) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) allowed = false;
    }
    if (!allowed) {
        ge::log("host open: refusing to open \"%s\": not a web or mail address", url.c_str());
        return false;
    }
    std::string program = "xdg-open";
    char* argv[] = {program.data(), const_cast<char*>(url.c_str()), nullptr};
    pid_t pid = 0;
    const TimePoint started = openerNow();
    int error = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (error != 0) {
        ge::log("host open: cannot start xdg-open: %s", std::strerror(error));
        return false;
    }
    auto end = std::make_shared<OpenerEnd>();
    watchForEnd(pid, end);
    runningOpeners().push_back({pid, url, std::move(answered), started, std::move(end)});
    return true;
}

size_t pollExternalOpeners() {
    std::vector<std::pair<RunningOpener, bool>> ended;
    auto& openers = runningOpeners();
    for (auto it = openers.begin(); it != openers.end();) {
        if (!it->end->ended.load(std::memory_order_acquire)) {
            ++it;
            continue;
        }
        // Ended: reaping it does not wait.
        int status = 0;
        pid_t reaped = 0;
        do {
            reaped = waitpid(it->pid, &status, 0);
        } while (reaped < 0 && errno == EINTR);
        bool opened = true;
        if (reaped < 0) {
            // Reaped by someone else in this process: its answer is lost, and no failure is claimed.
            ge::log("host open: the outcome of opening \"%s\" is unknown: %s", it->url.c_str(), std::strerror(errno));
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(it->end->at - it->started);
            const bool foundNoTool = WIFEXITED(status) && WEXITSTATUS(status) == kOpenerFoundNoTool;
            if (!foundNoTool && ran >= kOpenerShowedPageAfter) {
                ge::log("host open: xdg-open ended with %s after %.1f s showing \"%s\"", describeEnd(status).c_str(),
                        static_cast<double>(ran.count()) / 1000.0, it->url.c_str());
            } else {
                ge::log("host open: xdg-open could not open \"%s\" (%s)", it->url.c_str(), describeEnd(status).c_str());
                opened = false;
            }
        }
        ended.emplace_back(std::move(*it), opened);
        it = openers.erase(it);
    }
    // The answers run once the list is settled: one may open another address.
    for (auto& [opener, opened] : ended) {
        if (opener.answered) opener.answered(opened);
    }
    return runningOpeners().size();
}

void setExternalOpenerClock(std::function<std::chrono::steady_clock::time_point()> clock) {
    std::lock_guard<std::mutex> lock(clockMutex());
    openerClock() = std::move(clock);
}

size_t runningExternalOpeners() {
    return runningOpeners().size();
}

}  // namespace ge::host
