#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/TestEnvironment.h"
#include "support/VirtualDisplay.h"

namespace {

namespace fs = std::filesystem;
using ge::test::environmentWithout;
using ge::test::readWholeFile;
using ge::test::spawnProgram;
using ge::test::waitForExit;

// The game program built beside the test programs.
fs::path gameProgram() { return fs::canonical("/proc/self/exe").parent_path().parent_path() / "velloria"; }

// Runs the game to its end with this process's environment; its exit status.
int runGame(const std::vector<std::string>& args, const fs::path& output) {
    std::vector<std::string> all{gameProgram().string()};
    all.insert(all.end(), args.begin(), args.end());
    pid_t pid = spawnProgram(all, output, environmentWithout({}));
    if (pid <= 0) return -1;
    return waitForExit(pid, std::chrono::seconds(240));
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
        std::string out = readWholeFile(log);
        ASSERT_EQ(status, 0) << out;
        EXPECT_NE(out.find("saved the last frame to " + shot.string()), std::string::npos) << out;
        std::string png = readWholeFile(shot);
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

// Losing the X display ends the run loop; the program's teardown runs once, in
// order, and the process ends with status 0 instead of in Xlib's exit().
TEST(ApplicationMainTest, LosingTheDisplayEndsTheRunAndTheTeardownRunsInOrder) {
    fs::path dir = ge::test::makeTempDir("display");
    ge::test::VirtualDisplay display;
    std::string error;
    ASSERT_TRUE(display.start(error)) << error;

    // Leak checking is off for this run: with the display gone the program leaves
    // SDL's window and video state to the OS on purpose, since every call that
    // would free them ends in Xlib on a dead connection.
    std::vector<std::string> env = environmentWithout({"SDL_VIDEODRIVER", "DISPLAY", "WAYLAND_DISPLAY", "ASAN_OPTIONS"});
    env.push_back("DISPLAY=" + display.name());
    env.push_back("ASAN_OPTIONS=detect_leaks=0:abort_on_error=0");
    fs::path log = dir / "game.txt";
    // A small screen on a small display keeps each frame cheap on a loaded machine.
    pid_t game = spawnProgram({gameProgram().string(), "--window", "--screen", "640x960"}, log, env);
    ASSERT_GT(game, 0);

    // Frames are running once the title screen has opened the user database.
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(240);
    while (readWholeFile(log).find("create user_login_history table") == std::string::npos &&
           std::chrono::steady_clock::now() < until && waitpid(game, nullptr, WNOHANG) == 0) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    display.stop();
    int status = waitForExit(game, std::chrono::seconds(240));
    std::string out = readWholeFile(log);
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
    EXPECT_NE(readWholeFile(log).find("--screenshot PATH"), std::string::npos);
}

// A folder given as the tap file ends the run before it starts, as a malformed file does.
TEST(ApplicationMainTest, AFolderForATapFileEndsTheRunWithStatus2) {
    fs::path dir = ge::test::makeTempDir("taps-folder");
    fs::path log = dir / "out.txt";
    EXPECT_EQ(runGame({"--headless", "--seconds", "0.1", "--taps", dir.string()}, log), 2);
    const std::string out = readWholeFile(log);
    EXPECT_NE(out.find("the tap file " + dir.string() + " is a folder"), std::string::npos) << out;
}

}  // namespace
