/*
 * Tests UserDefaults, a key-value store kept in a file: typed values surviving a new store,
 * pending changes written when the store closes, and conversion between kinds. A file that cannot
 * be read is kept under a numbered ".unreadable" name and never written over. takeUnreadableFile
 * reports it once per store until acknowledgeUnreadableFile is called, and when the file cannot be
 * renamed the store stays memory-only. The tests also cover failed writes, leftover temporary
 * files and the standard store.
 */
#include "platform/host/UserDefaults.h"
#include "support/DamagedFiles.h"
#include "support/TestEnvironment.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;
using ge::host::UserDefaults;

std::string readFile(const fs::path& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

TEST(UserDefaultsTest, TypedValuesSurviveANewStore) {
    auto path = ge::test::makeTempDir("defaults") / "UserDefaults.plist";
    {
        UserDefaults store(path.string());
        store.setBool("se", true);
        store.setBool("bgm", false);
        // -2147483647 - 1 is the int minimum, -2147483648, written this way because the literal
        // 2147483648 does not fit in an int.
        store.setInteger("coin", -2147483647 - 1);
        store.setInteger("stage", 7);
        // Markup characters, an empty string, spaces only and CR LF must all come back unchanged.
        store.setString("name", "Velloria <&> \xe3\x81\x82");
        store.setString("empty", "");
        store.setString("blank", "  ");
        store.setString("crlf", "a\r\nb");
        EXPECT_TRUE(store.synchronize());
    }
    UserDefaults again(path.string());
    EXPECT_EQ(again.boolForKey("se"), true);
    EXPECT_EQ(again.boolForKey("bgm"), false);
    EXPECT_EQ(again.integerForKey("coin"), -2147483647 - 1);
    EXPECT_EQ(again.integerForKey("stage"), 7);
    EXPECT_EQ(again.stringForKey("name"), "Velloria <&> \xe3\x81\x82");
    EXPECT_EQ(again.stringForKey("empty"), "");
    EXPECT_EQ(again.stringForKey("blank"), "  ");
    EXPECT_EQ(again.stringForKey("crlf"), "a\r\nb");
    // A missing key gives an empty optional, not 0.
    EXPECT_FALSE(again.integerForKey("missing").has_value());
}

TEST(UserDefaultsTest, PendingChangesAreWrittenWhenTheStoreCloses) {
    auto path = ge::test::makeTempDir("defaults") / "UserDefaults.plist";
    { UserDefaults(path.string()).setInteger("lang", 3); }
    EXPECT_EQ(UserDefaults(path.string()).integerForKey("lang"), 3);
}

TEST(UserDefaultsTest, ValuesOfAnotherKindConvert) {
    UserDefaults store((ge::test::makeTempDir("defaults") / "d.plist").string());
    struct Case {
        const char* text;
        bool flag;
        int number;
    };
    // "  -0012" reads as -12 and true, "42abc" reads as 42 from its leading digits, and
    // "99999999999" clamps to 2147483647. "true" and "YES" are true but give 0 as numbers.
    const Case cases[] = {
        {"true", true, 0}, {"YES", true, 0}, {"  -0012", true, -12}, {"0", false, 0},
        {"no", false, 0},  {"", false, 0},   {"42abc", true, 42},    {"99999999999", true, 2147483647}};
    for (const Case& c : cases) {
        store.setString("k", c.text);
        EXPECT_EQ(store.boolForKey("k"), c.flag) << c.text;
        EXPECT_EQ(store.integerForKey("k"), c.number) << c.text;
    }
    store.setInteger("k", 5);
    EXPECT_EQ(store.boolForKey("k"), true);
    EXPECT_EQ(store.stringForKey("k"), "5");
    store.setBool("k", true);
    EXPECT_EQ(store.integerForKey("k"), 1);
    EXPECT_EQ(store.stringForKey("k"), "1");
    // After removal the key has no value of any kind.
    store.removeObject("k");
    EXPECT_FALSE(store.boolForKey("k").has_value());
}

TEST(UserDefaultsTest, UnreadableFileIsKeptAsideNotOverwritten) {
    auto folder = ge::test::makeTempDir("defaults");
    auto path = folder / "UserDefaults.plist";
    std::ofstream(path) << "<plist><dict><key>coin</key>";  // torn by some other writer
    {
        UserDefaults store(path.string());
        EXPECT_FALSE(store.integerForKey("coin").has_value());
        store.setInteger("coin", 1);
    }
    // The torn text is moved to ".unreadable" unchanged, and the new coin value is written at the
    // original path.
    EXPECT_EQ(readFile(folder / "UserDefaults.plist.unreadable"), "<plist><dict><key>coin</key>");
    EXPECT_EQ(UserDefaults(path.string()).integerForKey("coin"), 1);
}

void writeBytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

// Each damaged file is kept under a name of its own. Each store on the path (each
// start) names it once, until the player has been told.
TEST(UserDefaultsTest, EveryUnreadableFileIsKeptAndNamedUntilAcknowledged) {
    auto folder = ge::test::makeTempDir("defaults");
    auto path = folder / "UserDefaults.plist";
    // Two kinds of damage are tried in turn: the bytes from randomBytes and the bytes from
    // binaryPropertyList.
    const std::string damaged[] = {ge::test::randomBytes(), ge::test::binaryPropertyList()};
    // The second damaged file finds ".unreadable" taken by the first, so it goes to
    // ".unreadable-2".
    const char* const kept[] = {"UserDefaults.plist.unreadable", "UserDefaults.plist.unreadable-2"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(kept[i]);
        writeBytes(path, damaged[i]);
        {
            UserDefaults store(path.string());
            EXPECT_FALSE(store.stringForKey("uuid").has_value());
            const UserDefaults::UnreadableFile found = store.takeUnreadableFile();
            EXPECT_EQ(found.file, (folder / kept[i]).string());
            EXPECT_TRUE(found.kept);
            // Each store reports the file only once, so a second call gives an empty name.
            EXPECT_EQ(store.takeUnreadableFile().file, "");
            EXPECT_FALSE(store.isMemoryOnly());
        }
        // The store wrote a new file at once; the next one names the kept file again.
        UserDefaults later(path.string());
        later.setInteger("coin", i);
        EXPECT_TRUE(later.synchronize());
        // later opens after the new file was written, yet it still names the kept file, as does
        // any further store, until acknowledgeUnreadableFile is called.
        EXPECT_EQ(later.takeUnreadableFile().file, (folder / kept[i]).string());
        EXPECT_EQ(UserDefaults(path.string()).takeUnreadableFile().file, (folder / kept[i]).string());
        later.acknowledgeUnreadableFile();
        UserDefaults told(path.string());
        EXPECT_EQ(told.takeUnreadableFile().file, "");
        EXPECT_EQ(told.integerForKey("coin"), i);
        // Once acknowledged, no store names the file, and no string is visible under that key.
        EXPECT_FALSE(told.stringForKey("ge.unreadableSettingsKeptAs").has_value());
    }
    // Both kept files still hold their original damaged bytes after all the writes.
    for (int i = 0; i < 2; ++i) EXPECT_EQ(ge::test::readWholeFile(folder / kept[i]), damaged[i]) << kept[i];
}

// The numbering has no end: with ".unreadable" to "-999" taken, the next file is
// kept as "-1000", and none of them is written over.
TEST(UserDefaultsTest, KeptFilesAreNumberedPastNineHundredNinetyNine) {
    auto folder = ge::test::makeTempDir("defaults");
    auto path = folder / "UserDefaults.plist";
    writeBytes(folder / "UserDefaults.plist.unreadable", "kept 1");
    for (int i = 2; i <= 999; ++i) {
        writeBytes(folder / ("UserDefaults.plist.unreadable-" + std::to_string(i)), "kept " + std::to_string(i));
    }
    writeBytes(path, ge::test::randomBytes());
    {
        UserDefaults store(path.string());
        const UserDefaults::UnreadableFile found = store.takeUnreadableFile();
        // With ".unreadable" and "-2" to "-999" all taken, the next name is "-1000".
        EXPECT_EQ(found.file, (folder / "UserDefaults.plist.unreadable-1000").string());
        EXPECT_TRUE(found.kept);
        store.setString("uuid", "new");
        EXPECT_TRUE(store.synchronize());
    }
    EXPECT_EQ(ge::test::readWholeFile(folder / "UserDefaults.plist.unreadable-1000"), ge::test::randomBytes());
    EXPECT_EQ(ge::test::readWholeFile(folder / "UserDefaults.plist.unreadable"), "kept 1");
    for (int i = 2; i <= 999; ++i) {
        ASSERT_EQ(ge::test::readWholeFile(folder / ("UserDefaults.plist.unreadable-" + std::to_string(i))),
                  "kept " + std::to_string(i));
    }
    EXPECT_EQ(UserDefaults(path.string()).stringForKey("uuid"), "new");
}

// A damaged file that cannot be given another name (here the name would be too
// long) is said to lie where it is, and no write replaces it: the store keeps its
// changes in memory, and the next store finds the same file and says so again.
TEST(UserDefaultsTest, ADamagedFileThatCannotBeKeptAsideIsNeverWrittenOver) {
    auto folder = ge::test::makeTempDir("defaults");
    // 240 's' characters plus ".plist" make 246, and adding ".unreadable" would make 257, too long
    // for the kept name.
    auto path = folder / (std::string(240, 's') + ".plist");
    writeBytes(path, ge::test::randomBytes());
    {
        UserDefaults store(path.string());
        const UserDefaults::UnreadableFile found = store.takeUnreadableFile();
        EXPECT_EQ(found.file, path.string());
        EXPECT_FALSE(found.kept);
        EXPECT_TRUE(store.isMemoryOnly());
        store.setInteger("lang", 2);
        // A memory-only store refuses to write, but the value stays readable in memory.
        EXPECT_FALSE(store.synchronize());
        EXPECT_EQ(store.integerForKey("lang"), 2);
        // Acknowledging in a memory-only store does not stop the next store from naming the file.
        store.acknowledgeUnreadableFile();
    }
    EXPECT_EQ(ge::test::readWholeFile(path), ge::test::randomBytes());
    EXPECT_EQ(UserDefaults(path.string()).takeUnreadableFile().file, path.string());
    int entries = 0;
    for (const auto& entry : fs::directory_iterator(folder)) entries += entry.is_regular_file() ? 1 : 0;
    // Only the damaged file is in the folder: no kept copy and no temporary file.
    EXPECT_EQ(entries, 1);
}

// A start stopped after the damaged file got its kept name, but before the new
// settings replaced it, left it under both names: the next start keeps that name
// rather than making a second copy.
TEST(UserDefaultsTest, AStartStoppedWhileKeepingTheFileKeepsItOnce) {
    auto folder = ge::test::makeTempDir("defaults");
    auto path = folder / "UserDefaults.plist";
    writeBytes(folder / "UserDefaults.plist.unreadable", "an older one");
    writeBytes(path, ge::test::binaryPropertyList());
    // The hard link gives the damaged file two names, path and "-2", as described above.
    fs::create_hard_link(path, folder / "UserDefaults.plist.unreadable-2");

    UserDefaults store(path.string());
    EXPECT_EQ(store.takeUnreadableFile().file, (folder / "UserDefaults.plist.unreadable-2").string());
    // Reusing "-2" means no "-3" is made and the older ".unreadable" is untouched. A link count of
    // 1 shows that path no longer shares its file with "-2".
    EXPECT_FALSE(fs::exists(folder / "UserDefaults.plist.unreadable-3"));
    EXPECT_EQ(ge::test::readWholeFile(folder / "UserDefaults.plist.unreadable-2"), ge::test::binaryPropertyList());
    EXPECT_EQ(ge::test::readWholeFile(folder / "UserDefaults.plist.unreadable"), "an older one");
    EXPECT_EQ(fs::hard_link_count(path), 1u);
}

TEST(UserDefaultsTest, FailedWriteKeepsChangesPendingAndLeavesNoTemporaryFile) {
    auto folder = ge::test::makeTempDir("defaults");
    // The parent folder "gone" does not exist yet, so the first write fails and the change stays
    // pending.
    auto path = folder / "gone" / "UserDefaults.plist";
    UserDefaults store(path.string());
    store.setBool("se", true);
    EXPECT_FALSE(store.synchronize());
    fs::create_directories(folder / "gone");
    // Once the folder exists, the same pending change is written.
    EXPECT_TRUE(store.synchronize());
    EXPECT_EQ(UserDefaults(path.string()).boolForKey("se"), true);
    int entries = 0;
    for (auto& entry : fs::directory_iterator(folder / "gone")) {
        (void)entry;
        ++entries;
    }
    // One entry: the settings file, with no temporary file left from either attempt.
    EXPECT_EQ(entries, 1);
}

// A crash between the temporary file's creation and its rename leaves it behind;
// the next start removes it and reads the whole old store.
TEST(UserDefaultsTest, TemporaryFilesOfInterruptedWritesAreRemovedAtStart) {
    auto folder = ge::test::makeTempDir("defaults");
    auto path = folder / "UserDefaults.plist";
    // The temporary store writes coin = 7 when it is destroyed at the end of the statement.
    UserDefaults(path.string()).setInteger("coin", 7);
    // Only "UserDefaults.plist.tmp-" followed by exactly six letters or digits is removed. "short"
    // has five and "toolong1" eight, and another base name and the ".unreadable" file are kept.
    const struct {
        const char* name;
        bool removed;
    } files[] = {
        {"UserDefaults.plist.tmp-a1B2c3", true},   {"UserDefaults.plist.tmp-XXXXXX", true},
        {"UserDefaults.plist.tmp-short", false},   {"UserDefaults.plist.tmp-toolong1", false},
        {"Other.plist.tmp-a1B2c3", false},         {"UserDefaults.plist.unreadable", false},
    };
    // Every file holds torn text, so reading coin 7 shows the store read the real file.
    for (const auto& f : files) std::ofstream(folder / f.name) << "<plist><dict><key>coin</key>";
    // "folder" also has six letters, but a directory is left in place.
    fs::create_directory(folder / "UserDefaults.plist.tmp-folder");

    EXPECT_EQ(UserDefaults(path.string()).integerForKey("coin"), 7);
    for (const auto& f : files) EXPECT_EQ(fs::exists(folder / f.name), !f.removed) << f.name;
    EXPECT_TRUE(fs::is_directory(folder / "UserDefaults.plist.tmp-folder"));
}

TEST(UserDefaultsTest, StandardStoreLivesInTheConfigFolder) {
    UserDefaults& store = UserDefaults::standard();
    // The standard store's file sits directly inside the test's expected config folder.
    EXPECT_EQ(fs::path(store.path()).parent_path().filename(), "velloria");
    store.setString("uuid", "abc");
    // resetStandard drops the standard store, and the next standard() call reads "abc" back from
    // the file.
    UserDefaults::resetStandard();
    EXPECT_EQ(UserDefaults::standard().stringForKey("uuid"), "abc");
    // Removes the key and resets again, so later uses of standard() start without uuid.
    UserDefaults::standard().removeObject("uuid");
    UserDefaults::resetStandard();
}

}  // namespace
