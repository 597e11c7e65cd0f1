#pragma once

#include "platform/host/ExternalOpener.h"
#include "support/TestEnvironment.h"

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace game::test {

// A stand-in for the desktop's opener (xdg-open), put first on PATH while it
// lives: it notes each address it is given and succeeds, or fails as one without
// a browser does (status 3), or as one whose browser ended with an error does
// (status 4); or there is no opener on PATH at all. A held one stays open
// until let go (a minute at most), as xdg-open does while it runs a browser in
// the foreground, and notes whether it was let go. While it lives the openers'
// running time stands still until runFor moves it, so that how long an opener
// ran never depends on how fast a loaded machine starts and ends it.
class FakeOpener {
  public:
    enum class Kind { Succeeds, Fails, BrowserFails, Missing };

    explicit FakeOpener(Kind kind, bool held = false) {
        ge::host::setExternalOpenerClock([this] {
            return std::chrono::steady_clock::time_point(std::chrono::steady_clock::duration(ticks_.load()));
        });
        dir_ = ge::test::makeTempDir("opener");
        if (const char* path = std::getenv("PATH")) oldPath_ = path;
        if (kind == Kind::Missing) {
            setenv("PATH", dir_.c_str(), 1);
            return;
        }
        std::ofstream script(dir_ / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (dir_ / "opened.txt").string() << "'\n";
        if (held) {
            const std::string released = (dir_ / "released").string();
            script << "i=0\nwhile [ ! -e '" << released << "' ] && [ $i -lt 600 ]; do sleep 0.1; i=$((i+1)); done\n"
                   << "[ -e '" << released << "' ] && echo 'let go' >> '" << (dir_ / "held.txt").string() << "'\n";
        }
        script << "exit " << (kind == Kind::Succeeds ? 0 : kind == Kind::Fails ? 3 : 4) << "\n";
        script.close();
        std::filesystem::permissions(dir_ / "xdg-open", std::filesystem::perms::owner_all);
        setenv("PATH", (dir_.string() + ":" + oldPath_.value_or("/usr/bin:/bin")).c_str(), 1);
    }
    explicit FakeOpener(bool succeed) : FakeOpener(succeed ? Kind::Succeeds : Kind::Fails) {}
    ~FakeOpener() {
        // A held opener still waiting ends now.
        letGo();
        ge::host::setExternalOpenerClock(nullptr);
        if (oldPath_) {
            setenv("PATH", oldPath_->c_str(), 1);
        } else {
            unsetenv("PATH");
        }
    }
    FakeOpener(const FakeOpener&) = delete;
    FakeOpener& operator=(const FakeOpener&) = delete;

    // The addresses it was given, in order.
    std::vector<std::string> opened() const {
        std::vector<std::string> lines;
        std::ifstream file(dir_ / "opened.txt");
        for (std::string line; std::getline(file, line);) lines.push_back(line);
        return lines;
    }

    // Moves the openers' clock on, as a browser open that long would.
    void runFor(std::chrono::steady_clock::duration time) { ticks_ += time.count(); }

    // Lets a held opener end.
    void letGo() const { std::ofstream(dir_ / "released") << "go"; }
    // Whether a held opener was still open when it was let go.
    bool wasLetGo() const { return std::filesystem::exists(dir_ / "held.txt"); }

    // Runs frames (which turn the scheduler) until every opener started has been
    // answered, with a generous bound; whether they were.
    static bool answerAll(const std::function<void()>& frame) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
        while (ge::host::runningExternalOpeners() > 0 && std::chrono::steady_clock::now() < until) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return ge::host::runningExternalOpeners() == 0;
    }

  private:
    std::filesystem::path dir_;
    std::optional<std::string> oldPath_;
    // Read on the openers' own threads too.
    std::atomic<std::chrono::steady_clock::rep> ticks_{0};
};

}  // namespace game::test
