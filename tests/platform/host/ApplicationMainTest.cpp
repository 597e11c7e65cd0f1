#include <gtest/gtest.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <thread>
#include <fstream>
#include <string>
#include <vector>

#include "support/TestEnvironment.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

// The game program built beside the test programs.
fs::path gameProgram() { return fs::canonical("/proc/self/exe").parent_path().parent_path() / "velloria"; }

int runGame(const std::vector<std::string>& args, const fs::path& output) {
    std::vector<std::string> all{gameProgram().string()};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int error = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error != 0) return -1;
    int status = 0;
    waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string readAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(ApplicationMainTest, HeadlessRunSavesItsLastFrameAndSaysWhere) {
    ASSERT_TRUE(fs::exists(gameProgram())) << gameProgram();
    fs::path dir = ge::test::makeTempDir("run");
    struct Case {
        const char* screen;
        int width, height;
    };
    for (const Case& c : {Case{"640x1136", 640, 1136}, Case{"320x480", 320, 480}}) {
        fs::path shot = dir / (std::string(c.screen) + ".png");
        fs::path log = dir / "out.txt";
        int status = runGame({"--headless", "--screen", c.screen, "--seconds", "0.1", "--screenshot", shot.string()}, log);
        std::string out = readAll(log);
        ASSERT_EQ(status, 0) << out;
        EXPECT_NE(out.find("saved the last frame to " + shot.string()), std::string::npos) << out;
        std::string png = readAll(shot);
        ASSERT_GT(png.size(), 24u);
        EXPECT_EQ(png.substr(1, 3), "PNG");
        auto be32 = [&](size_t at) {
            return (static_cast<unsigned char>(png[at]) << 24) | (static_cast<unsigned char>(png[at + 1]) << 16) |
                   (static_cast<unsigned char>(png[at + 2]) << 8) | static_cast<unsigned char>(png[at + 3]);
        };
        EXPECT_EQ(be32(16), static_cast<unsigned>(c.width));
        EXPECT_EQ(be32(20), static_cast<unsigned>(c.height));
    }
}

// Spawns a program with its output in a file and the given environment.
pid_t spawn(const std::vector<std::string>& args, const fs::path& output, std::vector<std::string> env,
            int keepFd = -1) {
    std::vector<std::string> all = args;
    std::vector<char*> argv, envp;
    for (auto& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    for (auto& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    if (keepFd >= 0) posix_spawn_file_actions_adddup2(&actions, keepFd, 3);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    return error == 0 ? pid : -1;
}

// The environment of this test without the given variables.
std::vector<std::string> environmentWithout(std::initializer_list<const char*> names) {
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry = *e;
        bool drop = false;
        for (const char* name : names) drop = drop || entry.rfind(std::string(name) + "=", 0) == 0;
        if (!drop) env.push_back(entry);
    }
    return env;
}

// Waits for a child within a generous bound; -1 when it had to be killed.
int waitFor(pid_t pid, std::chrono::seconds bound) {
    auto until = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > until) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Losing the X display ends the run loop; the program's teardown runs once, in
// order, and the process ends with status 0 instead of in Xlib's exit().
TEST(ApplicationMainTest, LosingTheDisplayEndsTheRunAndTheTeardownRunsInOrder) {
    fs::path dir = ge::test::makeTempDir("display");
    int pipeFds[2];
    ASSERT_EQ(pipe(pipeFds), 0);
    pid_t server = spawn({"Xvfb", "-displayfd", "3", "-screen", "0", "240x320x24", "-nolisten", "tcp"},
                         dir / "xvfb.txt", environmentWithout({}), pipeFds[1]);
    close(pipeFds[1]);
    ASSERT_GT(server, 0) << "Xvfb (package xvfb) is needed";
    std::string number;
    pollfd ready{pipeFds[0], POLLIN, 0};
    char c = 0;
    while (poll(&ready, 1, 60000) == 1 && read(pipeFds[0], &c, 1) == 1 && c != '\n') number += c;
    close(pipeFds[0]);
    if (number.empty()) {
        kill(server, SIGKILL);
        waitpid(server, nullptr, 0);
        FAIL() << "Xvfb did not start: " << readAll(dir / "xvfb.txt");
    }

    // Leak checking is off for this run: with the display gone the program leaves
    // SDL's window and video state to the OS on purpose, since every call that
    // would free them ends in Xlib on a dead connection.
    std::vector<std::string> env = environmentWithout({"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY", "ASAN_OPTIONS"});
    env.push_back("DISPLAY=:" + number);
    env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=0");
    fs::path log = dir / "game.txt";
    // A small screen on a small display keeps each frame cheap on a loaded machine.
    pid_t game = spawn({gameProgram().string(), "--window", "--screen", "640x960"}, log, env);
    ASSERT_GT(game, 0);

    // Frames are running once the title screen has opened the user database.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (readAll(log).find("create user_login_history table") == std::string::npos &&
           std::chrono::steady_clock::now() < until && waitpid(game, nullptr, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    kill(server, SIGTERM);
    waitpid(server, nullptr, 0);
    int status = waitFor(game, std::chrono::seconds(240));
    std::string out = readAll(log);
    ASSERT_NE(out.find("create user_login_history table"), std::string::npos) << out;
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("the connection to the display was lost"), std::string::npos) << out;
    EXPECT_NE(out.find("velloria: ending after"), std::string::npos) << out;
    EXPECT_EQ(out.find("AddressSanitizer"), std::string::npos) << out;
    EXPECT_EQ(out.find("free()"), std::string::npos) << out;
}

TEST(ApplicationMainTest, BadOptionsEndWithUsage) {
    fs::path log = ge::test::makeTempDir("run") / "out.txt";
    EXPECT_EQ(runGame({"--screen", "wide"}, log), 2);
    EXPECT_NE(readAll(log).find("--screenshot PATH"), std::string::npos);
}

}  // namespace
