#include "platform/host/ExternalOpener.h"

#include "foundation/Log.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <utility>
#include <vector>

extern char** environ;

namespace ge::host {

namespace {

struct RunningOpener {
    pid_t pid = 0;
    std::string url;
    std::function<void(bool)> answered;
};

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
    int error = posix_spawnp(&pid, "xdg-open", nullptr, nullptr, argv, environ);
    if (error != 0) {
        ge::log("host open: cannot start xdg-open: %s", std::strerror(error));
        return false;
    }
    runningOpeners().push_back({pid, url, std::move(answered)});
    return true;
}

size_t pollExternalOpeners() {
    std::vector<std::pair<RunningOpener, bool>> ended;
    auto& openers = runningOpeners();
    for (auto it = openers.begin(); it != openers.end();) {
        int status = 0;
        pid_t reaped = 0;
        do {
            reaped = waitpid(it->pid, &status, WNOHANG);
        } while (reaped < 0 && errno == EINTR);
        if (reaped == 0) {
            ++it;
            continue;
        }
        bool opened = true;
        if (reaped < 0) {
            // Reaped by someone else in this process: its answer is lost, and no failure is claimed.
            ge::log("host open: the outcome of opening \"%s\" is unknown: %s", it->url.c_str(), std::strerror(errno));
        } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ge::log("host open: xdg-open could not open \"%s\"", it->url.c_str());
            opened = false;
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

size_t runningExternalOpeners() {
    return runningOpeners().size();
}

}  // namespace ge::host
