/*
 * Helpers for tests that run other programs: finding a program on the PATH, spawning it with its
 * output in a file and an exact environment, waiting within a bound, and running the current test
 * again in a child of this executable. VirtualDisplay starts Xvfb through spawnProgram, handing it
 * a pipe's write end as descriptor 3 so the server reports its display number there. stop sends
 * SIGTERM and then waitForExit, which kills the server after the bound. start calls stop first, so
 * one object runs at most one server.
 */
#include "support/VirtualDisplay.h"

#include "support/TestEnvironment.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

extern char** environ;

namespace ge::test {

namespace fs = std::filesystem;

bool programOnPath(const std::string& name) {
    const char* path = std::getenv("PATH");
    // Without a PATH, the two usual system folders are searched; empty entries are skipped.
    std::istringstream folders(path ? path : "/usr/bin:/bin");
    std::string folder;
    while (std::getline(folders, folder, ':')) {
        if (folder.empty()) continue;
        if (access((fs::path(folder) / name).c_str(), X_OK) == 0) return true;
    }
    return false;
}

pid_t spawnProgram(const std::vector<std::string>& args, const fs::path& output, const std::vector<std::string>& env,
                   int keepFd) {
    // posix_spawnp takes non-const strings, so argv and envp point into these copies, which
    // outlive the call.
    std::vector<std::string> all = args, environment = env;
    std::vector<char*> argv, envp;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : environment) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Standard output is opened on the file and standard error duplicated from it afterwards, so
    // both share one file; that duplication needs the open to come first.
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

std::vector<std::string> environmentWithout(std::initializer_list<const char*> names) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool drop = false;
        // The match is a prefix of NAME=, so dropping DISPLAY leaves a variable such as DISPLAYX
        // alone.
        for (const char* name : names) drop = drop || entry.rfind(std::string(name) + "=", 0) == 0;
        if (!drop) env.push_back(entry);
    }
    return env;
}

std::vector<std::string> withFullLeakStacks(std::vector<std::string> env) {
    for (std::string& entry : env) {
        // Appended with a colon, so the caller's other sanitizer options stay in place.
        if (entry.rfind("ASAN_OPTIONS=", 0) == 0) {
            entry += ":fast_unwind_on_malloc=0";
            return env;
        }
    }
    env.push_back("ASAN_OPTIONS=fast_unwind_on_malloc=0");
    return env;
}

int waitForExit(pid_t pid, std::chrono::seconds bound) {
    auto until = std::chrono::steady_clock::now() + bound;
    int status = 0;
    // Polls every 50 ms; waitpid returns 0 while the child still runs.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            // The blocking wait after the kill reaps the child, so it does not stay a zombie.
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // A child ended by SIGKILL (9) gives 137.
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

std::string readWholeFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void expectThisTestPassesInAChild(const std::vector<std::string>& env, const fs::path& output,
                                  std::chrono::seconds bound) {
    const testing::TestInfo* test = testing::UnitTest::GetInstance()->current_test_info();
    ASSERT_NE(test, nullptr);
    const std::string filter = std::string("--gtest_filter=") + test->test_suite_name() + "." + test->name();
    // The filter names only this test, and /proc/self/exe gives the path of this very executable.
    pid_t child = spawnProgram({fs::canonical("/proc/self/exe").string(), filter}, output, env);
    ASSERT_GT(child, 0);
    const int status = waitForExit(child, bound);
    const std::string out = readWholeFile(output);
    EXPECT_EQ(status, 0) << out;
    // An exit status of 0 alone would also come from a filter that matched nothing, hence the
    // check for exactly one passed test.
    EXPECT_NE(out.find("[  PASSED  ] 1 test"), std::string::npos) << out;
}

VirtualDisplay::~VirtualDisplay() {
    stop();
}

bool VirtualDisplay::start(const Options& options, std::string& error) {
    stop();
    fs::path log = makeTempDir("xvfb") / "xvfb.txt";
    int pipeFds[2];
    if (pipe(pipeFds) != 0) {
        error = "no pipe";
        return false;
    }
    // Xvfb picks a free display number itself and writes it to descriptor 3.
    std::vector<std::string> args = {"Xvfb", "-displayfd", "3", "-screen", "0", options.screen, "-nolisten", "tcp"};
    if (options.keepStateWithoutClients) args.push_back("-noreset");
    pid_t server = spawnProgram(args, log, environmentWithout({}), pipeFds[1]);
    // With the parent's write end closed, read sees end of file when Xvfb exits without writing,
    // instead of waiting out the poll.
    close(pipeFds[1]);
    if (server <= 0) {
        close(pipeFds[0]);
        error = "Xvfb (package xvfb) does not start";
        return false;
    }
    std::string number;
    pollfd ready{pipeFds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 60000) == 1 && read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    // A server that gave no number is killed and reaped, and its log becomes the error.
    if (number.empty()) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        error = "Xvfb did not start: " + readWholeFile(log);
        return false;
    }
    pid_ = server;
    // A number of 99 gives ":99".
    name_ = ":" + number;
    return true;
}

void VirtualDisplay::stop() {
    // Does nothing when no server runs, so the destructor and start may always call it.
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    // Killed when it does not end within the bound.
    waitForExit(pid_, std::chrono::seconds(60));
    pid_ = -1;
    name_.clear();
}

}  // namespace ge::test
