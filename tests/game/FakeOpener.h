#pragma once

#include "support/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

namespace game::test {

// A stand-in for the desktop's opener (xdg-open), put first on PATH while it
// lives: it notes each address it is given and succeeds, or fails as one without
// a browser does; or there is no opener on PATH at all.
class FakeOpener {
  public:
    enum class Kind { Succeeds, Fails, Missing };

    explicit FakeOpener(Kind kind) {
        dir_ = ge::test::makeTempDir("opener");
        if (const char* path = std::getenv("PATH")) oldPath_ = path;
        if (kind == Kind::Missing) {
            setenv("PATH", dir_.c_str(), 1);
            return;
        }
        std::ofstream script(dir_ / "xdg-open");
        script << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> '" << (dir_ / "opened.txt").string() << "'\nexit "
               << (kind == Kind::Succeeds ? 0 : 3) << "\n";
        script.close();
        std::filesystem::permissions(dir_ / "xdg-open", std::filesystem::perms::owner_all);
        setenv("PATH", (dir_.string() + ":" + oldPath_.value_or("/usr/bin:/bin")).c_str(), 1);
    }
    explicit FakeOpener(bool succeed) : FakeOpener(succeed ? Kind::Succeeds : Kind::Fails) {}
    ~FakeOpener() {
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

  private:
    std::filesystem::path dir_;
    std::optional<std::string> oldPath_;
};

}  // namespace game::test
