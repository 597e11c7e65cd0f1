#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <fcntl.h>

#include <filesystem>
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

TEST(ApplicationMainTest, BadOptionsEndWithUsage) {
    fs::path log = ge::test::makeTempDir("run") / "out.txt";
    EXPECT_EQ(runGame({"--screen", "wide"}, log), 2);
    EXPECT_NE(readAll(log).find("--screenshot PATH"), std::string::npos);
}

}  // namespace
