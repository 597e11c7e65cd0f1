// Test entry shared by every test program. Before any test runs it points the
// XDG data, config and cache folders at a fresh temporary folder, so that no test
// reads or writes the real home folder, and selects back ends that work without
// devices: OpenAL Soft's null output and SDL's offscreen video driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "support/TestEnvironment.h"
#include "support/TestIsolation.h"

namespace {
std::filesystem::path gRoot;
}

namespace ge::test {

const std::filesystem::path& tempRoot() { return gRoot; }

std::filesystem::path makeTempDir(const std::string& name) {
    static int counter = 0;
    auto dir = gRoot / "scratch" / (name + "-" + std::to_string(++counter));
    std::filesystem::create_directories(dir);
    return dir;
}

std::filesystem::path sourceDir() {
    const char* dir = std::getenv("GE_SOURCE_DIR");
    return dir ? std::filesystem::path(dir) : std::filesystem::current_path();
}

}  // namespace ge::test

int main(int argc, char** argv) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ge-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) {
        perror("mkdtemp");
        return 2;
    }
    gRoot = pattern;
    for (const char* sub : {"data", "config", "cache"}) std::filesystem::create_directories(gRoot / sub);
    setenv("HOME", gRoot.c_str(), 1);
    setenv("XDG_DATA_HOME", (gRoot / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (gRoot / "config").c_str(), 1);
    setenv("XDG_CACHE_HOME", (gRoot / "cache").c_str(), 1);
    unsetenv("XDG_PICTURES_DIR");  // pictures go to $HOME/Pictures, inside the test root
    setenv("ALSOFT_DRIVERS", "null", 0);
    setenv("SDL_VIDEODRIVER", "offscreen", 0);
    setenv("SDL_AUDIODRIVER", "dummy", 0);

    testing::InitGoogleTest(&argc, argv);
    testing::UnitTest::GetInstance()->listeners().Append(new ge::test::TestIsolation);
    int result = RUN_ALL_TESTS();

    std::error_code ignored;
    std::filesystem::remove_all(gRoot, ignored);
    return result;
}
