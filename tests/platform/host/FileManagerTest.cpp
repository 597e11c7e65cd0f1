/*
 * Tests FileManager's file helpers against real files in fresh temporary folders: atomic
 * replacement of a file's contents, creating and removing directory trees, reading file sizes, and
 * moving a file aside under a numbered name. Each test checks the results on disk with
 * std::filesystem rather than through FileManager itself.
 */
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
    // The folder holds only f.txt and dir, so the count of 2 shows the failed write left no
    // temporary file behind.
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
    // The link inside the tree points at a folder outside it; removeTree must remove the link, not
    // follow it and empty the target.
    fs::create_directory_symlink(root / "outside", root / "a" / "link");
    fs::create_directories(root / "outside" / "kept");

    EXPECT_TRUE(FileManager::removeTree((root / "a").string()));
    EXPECT_FALSE(fs::exists(root / "a"));
    EXPECT_TRUE(fs::is_directory(root / "outside" / "kept"));

    std::string failed;
    // A missing root counts as a failure, and the out-parameter gets a non-empty reason.
    EXPECT_FALSE(FileManager::removeTree((root / "nothing").string(), &failed));
    EXPECT_FALSE(failed.empty());
}

}  // namespace

namespace {

// Files are moved aside to the first free name of "<name>.old", "-2", "-3" ...,
// never onto a file kept before, and stay where they are when no name can be made.
TEST(FileManagerTest, FilesMoveAsideToTheFirstFreeNameAndReplaceNothing) {
    auto folder = ge::test::makeTempDir("aside");
    auto path = (folder / "app.db").string();
    // Taking "-2" in advance makes the second move skip it: "one" goes to .old, "three" to .old-3
    // and "four" to .old-4.
    std::ofstream(folder / "app.db.old-2") << "second";
    const struct {
        const char* content;
        const char* keptAs;
    } moves[] = {{"one", "app.db.old"}, {"three", "app.db.old-3"}, {"four", "app.db.old-4"}};
    for (const auto& move : moves) {
        std::ofstream(path) << move.content;
        // nextAsideName must predict the same name that moveAside then uses.
        EXPECT_EQ(FileManager::nextAsideName(path, ".old"), (folder / move.keptAs).string());
        EXPECT_EQ(FileManager::moveAside(path, ".old"), (folder / move.keptAs).string());
        EXPECT_FALSE(fs::exists(path));
        EXPECT_EQ(readFile(folder / move.keptAs), move.content);
    }
    EXPECT_EQ(readFile(folder / "app.db.old-2"), "second");
    // The last move left no file at the path, so there is nothing to move and the result is empty.
    EXPECT_EQ(FileManager::moveAside(path, ".old"), "");

    // 250 characters plus ".unreadable" gives a 261-character name, beyond the 255 that common
    // Linux file systems allow, so no aside name can be made and the file stays.
    auto tooLong = (folder / std::string(250, 'n')).string();
    std::ofstream(tooLong) << "stays";
    EXPECT_EQ(FileManager::moveAside(tooLong, ".unreadable"), "");
    EXPECT_EQ(readFile(tooLong), "stays");
}

}  // namespace
