#include "platform/host/ExternalOpener.h"

#include "foundation/Log.h"

#include <spawn.h>
#include <sys/wait.h>

#include <cstring>

extern char** environ;

namespace ge::host {

bool openExternalURL(const std::string& url) {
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
    int status = 0;
    if (waitpid(pid, &status, 0) < 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        ge::log("host open: xdg-open could not open \"%s\"", url.c_str());
        return false;
    }
    return true;
}

}  // namespace ge::host
