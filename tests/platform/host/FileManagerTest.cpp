#include "platform/host/FileManager.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using ge::host::FileManager;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(FileManagerTest, AtomicWriteReplacesWholeFileOrNothing) {
    auto folder = ge::test::makeTempDir("atomic");
    auto path = (folder / "f.txt").string();
    ASSERT_TRUE(FileManager::writeFileAtomically(path, "old", 3));
    ASSERT_TRUE(FileManager::writeFileAtomically(path, "new text", 8));
    EXPECT_EQ(readFile(path), "new text");
    // A directory in the way makes the final rename fail: the target stays as it was.
    auto blocked = folder / "dir";
    fs::create_directories(blocked / "inside");
    EXPECT_FALSE(FileManager::writeFileAtomically(blocked.string(), "x", 1));
    EXPECT_TRUE(fs::is_directory(blocked / "inside"));
    int entries = 0;
    for (auto& entry : fs::directory_iterator(folder)) {
        (void)entry;
        ++entries;
    }
    EXPECT_EQ(entries, 2);
}

TEST(FileManagerTest, DirectoriesAreMadeAndRemovedAsTrees) {
    auto root = ge::test::makeTempDir("tree");
    auto deep = root / "a" / "b" / "c";
    ASSERT_TRUE(FileManager::makeDirectories(deep.string()));
    EXPECT_TRUE(FileManager::isDirectory(deep.string()));
    std::ofstream(deep / "f") << "12345";
    EXPECT_EQ(FileManager::fileSize((deep / "f").string()), 5);
    EXPECT_EQ(FileManager::fileSize((deep / "missing").string()), -1);
    fs::create_directory_symlink(root / "outside", root / "a" / "link");
    fs::create_directories(root / "outside" / "kept");

    EXPECT_TRUE(FileManager::removeTree((root / "a").string()));
    EXPECT_FALSE(fs::exists(root / "a"));
    EXPECT_TRUE(fs::is_directory(root / "outside" / "kept"));

    std::string failed;
    EXPECT_FALSE(FileManager::removeTree((root / "nothing").string(), &failed));
    EXPECT_FALSE(failed.empty());
}

}  // namespace
