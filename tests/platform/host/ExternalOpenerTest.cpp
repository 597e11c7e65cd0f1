#include "platform/host/ExternalOpener.h"
#include "support/ScopedVariable.h"
#include "support/TestEnvironment.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using ge::test::ScopedVariable;

namespace fs = std::filesystem;

// A program that stays open as a browser in the foreground does: it notes the
// address it was given, waits until the test lets it go (a minute at most) and
// notes whether it was let go, then ends with the given status.
class HeldProgram {
  public:
    HeldProgram(const std::string& name, int status) : dir_(ge::test::makeTempDir("held")) {
        path_ = dir_ / name;
        std::ofstream script(path_);
        script << "#!/bin/sh\n"
               << "printf '%s\\n' \"$1\" >> '" << notes().string() << "'\n"
               << "i=0\n"
               << "while [ ! -e '" << released().string() << "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
               << "[ -e '" << released().string() << "' ] && echo 'let go' >> '" << notes().string() << "'\n"
               << "exit " << status << "\n";
        script.close();
        fs::permissions(path_, fs::perms::owner_all);
    }

    const fs::path& path() const { return path_; }
    const fs::path& dir() const { return dir_; }
    void letGo() const { std::ofstream(released()) << "go"; }

    // What it noted, a line each.
    std::vector<std::string> notesTaken() const {
        std::vector<std::string> lines;
        std::ifstream file(notes());
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

  private:
    fs::path notes() const { return dir_ / "notes.txt"; }
    fs::path released() const { return dir_ / "released"; }

    fs::path dir_;
    fs::path path_;
};

// Children of this process that have ended and not been reaped.
int zombieChildren() {
    int count = 0;
    DIR* proc = opendir("/proc");
    if (!proc) return 0;
    const std::string parent = std::to_string(getpid());
    while (dirent* entry = readdir(proc)) {
        std::ifstream stat(std::string("/proc/") + entry->d_name + "/stat");
        std::string line;
        if (!std::getline(stat, line)) continue;
        // pid (comm) state ppid ...
        size_t close = line.rfind(')');
        if (close == std::string::npos) continue;
        std::istringstream fields(line.substr(close + 2));
        std::string state, ppid;
        fields >> state >> ppid;
        if (ppid == parent && state == "Z") ++count;
    }
    closedir(proc);
    return count;
}

// While it lives, the openers' running time is read from a clock that stands
// still until the test moves it, so that no outcome hangs on how fast a loaded
// machine starts and ends a program. (It is read on the openers' own threads too.)
class ManualOpenerClock {
  public:
    ManualOpenerClock() {
        ge::host::setExternalOpenerClock([this] {
            ++reads_;
            return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks_.load()));
        });
    }
    ~ManualOpenerClock() { ge::host::setExternalOpenerClock(nullptr); }
    ManualOpenerClock(const ManualOpenerClock&) = delete;
    ManualOpenerClock& operator=(const ManualOpenerClock&) = delete;

    void advance(std::chrono::steady_clock::duration by) { ticks_ += by.count(); }
    // How often the clock has been read.
    int reads() const { return reads_.load(); }

  private:
    std::atomic<std::chrono::steady_clock::rep> ticks_{0};
    std::atomic<int> reads_{0};
};

// Polls the openers until none is running, with a generous bound; how many still run.
size_t pollUntilNoneRuns() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    size_t running = ge::host::pollExternalOpeners();
    while (running > 0 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        running = ge::host::pollExternalOpeners();
    }
    return running;
}

// The opener runs a browser in the foreground: xdg-open itself with $BROWSER
// set (as with no desktop environment), or a stand-in opener first on PATH that
// ends as xdg-open does, with 0 or with the failure of one that found no browser.
// The call returns while the browser is still open, and the answer comes only
// once it ends, through the poll, which leaves no process behind.
TEST(ExternalOpenerTest, TheAddressIsHandedOnWithoutWaitingAndTheAnswerComesLater) {
    const std::string url = "https://velloria.example.org/support?lang=en";
    const struct {
        const char* name;
        bool throughBrowserVariable;
        int status;
        bool opened;
    } cases[] = {
        {"xdg-open with $BROWSER", true, 0, true},
        {"an opener that hands the address on", false, 0, true},
        {"an opener that finds no browser", false, 3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.throughBrowserVariable && !fs::exists("/usr/bin/xdg-open")) {
            ADD_FAILURE() << "xdg-open (xdg-utils) is not installed";
            continue;
        }
        const HeldProgram program(c.throughBrowserVariable ? "browser" : "xdg-open", c.status);
        const ManualOpenerClock clock;
        // No desktop for xdg-open to find: it runs $BROWSER in the foreground.
        std::vector<std::unique_ptr<ScopedVariable>> scoped;
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "XDG_CURRENT_DESKTOP", "DESKTOP_SESSION",
                                 "KDE_FULL_SESSION", "GNOME_DESKTOP_SESSION_ID", "DBUS_SESSION_BUS_ADDRESS"}) {
            scoped.push_back(std::make_unique<ScopedVariable>(name, nullptr));
        }
        if (c.throughBrowserVariable) {
            scoped.push_back(std::make_unique<ScopedVariable>("BROWSER", program.path().c_str()));
        } else {
            const char* path = std::getenv("PATH");
            const std::string first = program.dir().string() + ":" + (path ? path : "/usr/bin:/bin");
            scoped.push_back(std::make_unique<ScopedVariable>("PATH", first.c_str()));
        }

        std::vector<bool> answers;
        ASSERT_TRUE(ge::host::openExternalURL(url, [&answers](bool opened) { answers.push_back(opened); }));
        // Back while the browser is open: no answer yet, however often the poll looks.
        for (int i = 0; i < 3; ++i) EXPECT_EQ(ge::host::pollExternalOpeners(), 1u);
        EXPECT_TRUE(answers.empty());

        program.letGo();
        EXPECT_EQ(pollUntilNoneRuns(), 0u);
        EXPECT_EQ(answers, std::vector<bool>{c.opened});
        EXPECT_EQ(program.notesTaken(), (std::vector<std::string>{url, "let go"}))
            << "the browser was still open when the call returned";
        EXPECT_EQ(zombieChildren(), 0);
    }
}

// xdg-open ends with a failure both when it finds no browser and when the
// browser it ran exits with an error after the page was open a while. Status 3
// is its own word that no tool could open the address: nothing was shown, however
// long it looked (a busy machine can take it over 5 s). Any other failure means
// that nothing was opened only before kOpenerShowedPageAfter; after that, the
// exit status is logged and the address counts as opened.
TEST(ExternalOpenerTest, AnOpenerThatFailsAfterRunningAWhileShowedThePage) {
    using std::chrono::seconds;
    const std::string url = "https://velloria.example.org/credit.html";
    const struct {
        int status;
        std::chrono::steady_clock::duration ran;
        bool opened;
        const char* logged;
    } cases[] = {
        {3, seconds(0), false,
         "host open: xdg-open could not open \"https://velloria.example.org/credit.html\" (exit "
         "status 3)"},
        {3, ge::host::kOpenerShowedPageAfter - std::chrono::milliseconds(1), false, "could not open"},
        {3, ge::host::kOpenerShowedPageAfter, false, "could not open"},
        {3, seconds(13), false, "could not open"},
        {4, ge::host::kOpenerShowedPageAfter - std::chrono::milliseconds(1), false, "(exit status 4)"},
        {4, ge::host::kOpenerShowedPageAfter, true,
         "host open: xdg-open ended with exit status 4 after 5.0 s showing "
         "\"https://velloria.example.org/credit.html\""},
        {1, seconds(25), true, "ended with exit status 1 after 25.0 s"},
        {0, seconds(0), true, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.status) + " after " +
                     std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(c.ran).count()) + " ms");
        const HeldProgram program("xdg-open", c.status);
        const char* path = std::getenv("PATH");
        const std::string first = program.dir().string() + ":" + (path ? path : "/usr/bin:/bin");
        ScopedVariable onPath("PATH", first.c_str());
        ManualOpenerClock clock;

        std::vector<bool> answers;
        ASSERT_TRUE(ge::host::openExternalURL(url, [&answers](bool opened) { answers.push_back(opened); }));
        clock.advance(c.ran);
        program.letGo();
        testing::internal::CaptureStdout();
        EXPECT_EQ(pollUntilNoneRuns(), 0u);
        const std::string logged = testing::internal::GetCapturedStdout();
        EXPECT_EQ(answers, std::vector<bool>{c.opened});
        EXPECT_NE(logged.find(c.logged), std::string::npos) << logged;
    }
}

// The moment an opener ends is taken as it ends, not when the main loop next
// looks: the loop may stand still a long while meanwhile (the window in the
// background while a browser has the focus), and an opener that failed at once
// must not pass for one that showed the page that long.
TEST(ExternalOpenerTest, AFailureAtOnceStaysOneHoweverLateTheLoopLooks) {
    const HeldProgram program("xdg-open", 3);
    program.letGo();
    const char* path = std::getenv("PATH");
    const std::string first = program.dir().string() + ":" + (path ? path : "/usr/bin:/bin");
    ScopedVariable onPath("PATH", first.c_str());
    ManualOpenerClock clock;

    std::vector<bool> answers;
    ASSERT_TRUE(ge::host::openExternalURL("https://velloria.example.org/",
                                          [&answers](bool opened) { answers.push_back(opened); }));
    // Read once at the start and once more as the opener ends.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (clock.reads() < 2 && std::chrono::steady_clock::now() < until) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_EQ(clock.reads(), 2);
    clock.advance(std::chrono::seconds(30));
    EXPECT_EQ(pollUntilNoneRuns(), 0u);
    EXPECT_EQ(answers, std::vector<bool>{false});
    EXPECT_EQ(zombieChildren(), 0);
}

// An address the opener never sees, and a desktop without an opener, fail at
// once, with no answer to come.
TEST(ExternalOpenerTest, WhatCannotBeHandedOnFailsAtOnce) {
    const fs::path empty = ge::test::makeTempDir("no-opener");
    ScopedVariable path("PATH", empty.c_str());
    bool answered = false;
    auto answer = [&answered](bool) { answered = true; };
    EXPECT_FALSE(ge::host::openExternalURL("file:///etc/passwd", answer));
    EXPECT_FALSE(ge::host::openExternalURL("--help", answer));
    EXPECT_FALSE(ge::host::openExternalURL("https://velloria.example.org/", answer));
    EXPECT_EQ(ge::host::pollExternalOpeners(), 0u);
    EXPECT_FALSE(answered);
}

}  // namespace
