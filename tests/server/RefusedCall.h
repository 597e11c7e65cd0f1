#pragma once

#include <string>
#include <vector>

extern char** environ;

namespace velloria::test {

// This process's environment for a program that the system refuses one of
// the calls a loop of the server's gate is made with, `call` as the
// preloaded library takes it (RefusedCall.c: "eventfd 1" refuses the first
// eventfd call with EMFILE, as with no descriptor left under the limit). The
// address sanitizer of a sanitized build is told to let the library come
// before its own.
inline std::vector<std::string> environmentRefusing(const std::string& call) {
    std::vector<std::string> env;
    std::string sanitizer = "ASAN_OPTIONS=";
    for (char** entry = environ; *entry; ++entry) {
        const std::string variable = *entry;
        if (variable.rfind("ASAN_OPTIONS=", 0) == 0) {
            sanitizer = variable + ":";
        } else if (variable.rfind("LD_PRELOAD=", 0) != 0 && variable.rfind("REFUSED_CALL=", 0) != 0) {
            env.push_back(variable);
        }
    }
    env.push_back(sanitizer + "verify_asan_link_order=0");
    env.push_back(std::string("LD_PRELOAD=") + REFUSED_CALL_LIBRARY);
    env.push_back("REFUSED_CALL=" + call);
    return env;
}

}  // namespace velloria::test
