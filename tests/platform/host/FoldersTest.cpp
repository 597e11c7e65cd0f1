/*
 * Tests how Folders chooses its folders from environment variables, user-dirs.dirs and HOME, and
 * how Bundle resolves resource paths. ScopedVariable sets or unsets a variable only for its own
 * scope, so each case starts from a known environment. The XDG and HOME variables point at
 * temporary folders, so the real user folders are never touched.
 */
#include "platform/host/Bundle.h"
#include "platform/host/FileManager.h"
#include "platform/host/Folders.h"
#include "support/ScopedVariable.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

namespace {

using ge::test::ScopedVariable;

namespace fs = std::filesystem;

TEST(FoldersTest, WritableFoldersFollowTheXdgVariablesAndAreCreatedOnFirstUse) {
    auto root = ge::test::makeTempDir("xdg");
    struct Case {
        const char* variable;
        std::string (*folder)();
    };
    // Each variable points at a folder that does not exist yet, so the assertions show that the
    // getter creates "<base>/velloria" on its first call.
    for (const Case& c : {Case{"XDG_DATA_HOME", &ge::host::Folders::documentsDirectory},
                          Case{"XDG_CACHE_HOME", &ge::host::Folders::cachesDirectory},
                          Case{"XDG_CONFIG_HOME", &ge::host::Folders::configDirectory}}) {
        auto base = root / c.variable;
        ScopedVariable env(c.variable, base.string());
        ASSERT_FALSE(fs::exists(base));
        std::string folder = c.folder();
        EXPECT_EQ(folder, (base / "velloria").string()) << c.variable;
        EXPECT_TRUE(fs::is_directory(folder)) << c.variable;
    }
}

TEST(FoldersTest, RelativeOrMissingXdgVariableFallsBackToHome) {
    auto home = ge::test::makeTempDir("home");
    ScopedVariable homeEnv("HOME", home.string());
    for (const std::optional<std::string>& value :
         {std::optional<std::string>("relative/data"), std::optional<std::string>()}) {
        // An empty optional unsets the variable, so both a relative value and no value must fall
        // back to HOME.
        ScopedVariable env("XDG_DATA_HOME", value);
        EXPECT_EQ(ge::host::Folders::documentsDirectory(), (home / ".local/share/velloria").string());
    }
    // A relative value must not be created relative to the working directory either.
    EXPECT_FALSE(fs::exists("relative"));
}

TEST(FoldersTest, BundleDirectoryPrefersTheSetterThenTheEnvironmentThenBesideTheExecutable) {
    ScopedVariable env("GE_RESOURCE_DIR", std::nullopt);
    EXPECT_EQ(ge::host::Folders::bundleDirectory(), ge::host::FileManager::executableDirectory() + "/Resources");
    {
        ScopedVariable set("GE_RESOURCE_DIR", std::string("/opt/velloria/Resources"));
        EXPECT_EQ(ge::host::Folders::bundleDirectory(), "/opt/velloria/Resources");
        ge::host::Folders::setBundleDirectory("/tmp/bundle");
        EXPECT_EQ(ge::host::Folders::bundleDirectory(), "/tmp/bundle");
        // An empty setter value clears the override, so GE_RESOURCE_DIR applies again and the
        // override does not outlast this test.
        ge::host::Folders::setBundleDirectory("");
        EXPECT_EQ(ge::host::Folders::bundleDirectory(), "/opt/velloria/Resources");
    }
}

TEST(BundleTest, FindsEntriesByNameAndSubdirectoryOnly) {
    auto root = ge::test::makeTempDir("bundle");
    fs::create_directories(root / "a" / "HD");
    std::FILE* f = std::fopen((root / "a" / "HD" / "b.png").c_str(), "w");
    std::fclose(f);
    // The root is given with a trailing slash, and resourcePath returns it without one.
    ge::host::Bundle bundle(root.string() + "/");
    EXPECT_EQ(bundle.resourcePath(), root.string());
    EXPECT_EQ(bundle.pathForResource("b.png", "a/HD/"), (root / "a/HD/b.png").string());
    EXPECT_EQ(bundle.pathForResource("b.png", "a/HD"), (root / "a/HD/b.png").string());
    // Lookup uses only the exact subdirectory given: "a/" does not search down into "a/HD", and an
    // empty name finds nothing.
    EXPECT_EQ(bundle.pathForResource("b.png", "a/"), "");
    EXPECT_EQ(bundle.pathForResource("", "a/HD/"), "");
}

}  // namespace

namespace {

TEST(FoldersTest, ThePicturesFolderComesFromTheEnvironmentThenUserDirsThenHome) {
    auto home = ge::test::makeTempDir("pictures-home");
    auto config = home / "config";
    fs::create_directories(config);
    ScopedVariable homeEnv("HOME", home.string());
    ScopedVariable configEnv("XDG_CONFIG_HOME", config.string());
    const struct {
        std::optional<std::string> variable;
        std::optional<std::string> userDirs;
        std::string expected;
    } cases[] = {
        {std::nullopt, std::nullopt, (home / "Pictures").string()},
        {"/srv/shots/", std::nullopt, "/srv/shots"},
        {"relative/shots", std::nullopt, (home / "Pictures").string()},
        {std::nullopt, "# comment\nXDG_PICTURES_DIR=\"$HOME/Bilder\"\n", (home / "Bilder").string()},
        {std::nullopt, "XDG_PICTURES_DIR=\"/media/photos\"\n", "/media/photos"},
        {std::nullopt, "XDG_PICTURES_DIR=\"Bilder\"\n", (home / "Pictures").string()},
        {std::nullopt, "XDG_PICTURES_DIR=\"$HOMEBilder\"\n", (home / "Pictures").string()},
        {"/srv/shots", "XDG_PICTURES_DIR=\"$HOME/Bilder\"\n", "/srv/shots"},
    };
    for (const auto& c : cases) {
        ScopedVariable variable("XDG_PICTURES_DIR", c.variable);
        // The file is removed on every pass so a previous case's user-dirs.dirs cannot affect a
        // case that has none.
        fs::remove(config / "user-dirs.dirs");
        if (c.userDirs) std::ofstream(config / "user-dirs.dirs") << *c.userDirs;
        // The cases show the order of choice. An absolute XDG_PICTURES_DIR wins, even over
        // user-dirs.dirs, and loses its trailing slash. After it, a user-dirs entry counts if it
        // is absolute or starts with "$HOME/". Any relative value, including "$HOMEBilder" with no
        // slash after $HOME, falls back to HOME/Pictures.
        EXPECT_EQ(ge::host::Folders::userPicturesDirectory(), c.expected)
            << c.variable.value_or("-") << " / " << c.userDirs.value_or("-");
    }
}

}  // namespace
