// A new start and the journals it finds beside the save data: each is kept, on a
// file system with hard links and on one without (FAT and exFAT, where link()
// is refused), and no kept database lies beside a journal that is not its own.
// A new start that stopped half-way and a folder that refuses to finish it are
// told with the folder's path.
#include "GameServer.h"
#include "Util.h"
#include "game/ButtonFinder.h"
#include "game/SaveDataFixture.h"
#include "platform/host/Folders.h"
#include "platform/host/UserDefaults.h"
#include "support/DamagedFiles.h"
#include "support/FilePermissions.h"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

// While set, link() answers as on a file system without hard links.
std::atomic<bool> gNoHardLinks{false};

}  // namespace

extern "C" int link(const char* from, const char* to) {
    using Link = int (*)(const char*, const char*);
    static const auto next = reinterpret_cast<Link>(dlsym(RTLD_NEXT, "link"));
    if (gNoHardLinks) {
        errno = EPERM;
        return -1;
    }
    return next(from, to);
}

namespace game::test {
namespace {

// Files in the save data's folder whose names start with "app.db", by name.
using Files = std::map<std::string, std::string>;
// Stands for a damaged database's bytes (ge::test::randomBytes) in Files.
const char* const kDamagedDatabase = "<the damaged database>";

class NoHardLinks {
  public:
    explicit NoHardLinks(bool on) { gNoHardLinks = on; }
    ~NoHardLinks() { gNoHardLinks = false; }
    NoHardLinks(const NoHardLinks&) = delete;
    NoHardLinks& operator=(const NoHardLinks&) = delete;
};

class KeptJournalsFixture : public SaveDataTest {
  protected:
    void SetUp() override {
        SaveDataTest::SetUp();
        removeSaveDataFiles();
    }
    void TearDown() override {
        chmod(folder().c_str(), 0755);
        removeSaveDataFiles();
        SaveDataTest::TearDown();
    }

    static fs::path folder() { return fs::path(userDbPath()).parent_path(); }

    // The damaged database's bytes read as kDamagedDatabase, so that a failure
    // names it instead of printing them.
    static Files saveDataFiles() {
        Files found;
        for (const auto& entry : fs::directory_iterator(folder())) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("app.db", 0) != 0) continue;
            const std::string bytes = fileBytes(entry.path());
            found[name] = bytes == ge::test::randomBytes() ? kDamagedDatabase : bytes;
        }
        return found;
    }
    static void removeSaveDataFiles() {
        for (const auto& file : saveDataFiles()) fs::remove(folder() / file.first);
    }
    static void makeFiles(const Files& files) {
        for (const auto& file : files) {
            writeFile(folder() / file.first, file.second == kDamagedDatabase ? ge::test::randomBytes() : file.second);
        }
    }
    static std::string settingsUuid() {
        return ge::host::UserDefaults(settingsPath()).stringForKey("uuid").value_or("");
    }
    static void registeredPlayer() {
        settings()->setStringForKey("uuid", kUuid);
        settings()->setIntegerForKey("coin", 151);
        ASSERT_TRUE(settings()->flush());
    }
};

const std::string kJournal = "the undo of a write that stopped";

struct JournalCase {
    const char* name;
    Files before;
    std::string keptAs;  // the name the question gives, and the kept database's
    Files after;         // besides the new player's database
};

std::ostream& operator<<(std::ostream& out, const JournalCase& c) {
    return out << c.name;
}

const JournalCase kJournalCases[] = {
    {"a journal without its database, nothing kept before",
     {{"app.db-journal", kJournal}},
     "",
     {{"app.db-journal.unreadable", kJournal}}},
    {"a journal without its database beside a kept pair",
     {{"app.db-journal", kJournal}, {"app.db.unreadable", "kept first"}, {"app.db.unreadable-journal", "its journal"}},
     "",
     {{"app.db-journal.unreadable", kJournal},
      {"app.db.unreadable", "kept first"},
      {"app.db.unreadable-journal", "its journal"}}},
    {"a journal without its database beside a kept file without one",
     {{"app.db-journal", kJournal}, {"app.db.unreadable", "kept first"}},
     "",
     {{"app.db.unreadable", "kept first"}, {"app.db.unreadable-journal", kJournal}}},
    {"a database beside a kept journal whose database is gone",
     {{"app.db", kDamagedDatabase}, {"app.db.unreadable-journal", "another one's journal"}},
     "app.db.unreadable-2",
     {{"app.db.unreadable-journal", "another one's journal"}, {"app.db.unreadable-2", kDamagedDatabase}}},
    {"a database and its journal beside a kept write-ahead log whose database is gone",
     {{"app.db", kDamagedDatabase}, {"app.db-journal", kJournal}, {"app.db.unreadable-wal", "another one's log"}},
     "app.db.unreadable-2",
     {{"app.db.unreadable-wal", "another one's log"},
      {"app.db.unreadable-2", kDamagedDatabase},
      {"app.db.unreadable-2-journal", kJournal}}},
    {"a database and its journal beside a kept pair",
     {{"app.db", kDamagedDatabase},
      {"app.db-journal", kJournal},
      {"app.db.unreadable", "kept first"},
      {"app.db.unreadable-journal", "its journal"}},
     "app.db.unreadable-2",
     {{"app.db.unreadable", "kept first"},
      {"app.db.unreadable-journal", "its journal"},
      {"app.db.unreadable-2", kDamagedDatabase},
      {"app.db.unreadable-2-journal", kJournal}}},
};

class KeptJournalsTest : public KeptJournalsFixture,
                         public testing::WithParamInterface<std::tuple<JournalCase, bool>> {};

// A registered player confirms a new start with these files beside the save data.
// The new start goes on, and every file keeps its bytes under a kept name: a
// database with its own journal beside it, or none; a journal without its
// database beside the newest kept file where that has none, or under a name of
// its own. The new player's database, made at the next start-up check, drops
// nothing.
TEST_P(KeptJournalsTest, EveryJournalIsKeptAndNoneLiesBesideAnotherDatabase) {
    const JournalCase& c = std::get<0>(GetParam());
    const NoHardLinks noLinks(std::get<1>(GetParam()));
    registeredPlayer();
    makeFiles(c.before);
    const std::string keptAs = c.keptAs.empty() ? "" : (folder() / c.keptAs).string();
    EXPECT_EQ(Util::nextKeptUserDataPath(), keptAs);

    std::string kept, unwritable;
    ASSERT_TRUE(Util::startAsNewPlayer(&kept, &unwritable)) << "refused, naming " << unwritable;
    EXPECT_EQ(kept, keptAs);
    EXPECT_EQ(settingsUuid(), "");
    Util::initUserData();
    EXPECT_TRUE(Util::isUserDataReadable());
    Files found = saveDataFiles();
    found.erase("app.db");
    EXPECT_EQ(found, c.after);
}

INSTANTIATE_TEST_SUITE_P(Files, KeptJournalsTest, testing::Combine(testing::ValuesIn(kJournalCases), testing::Bool()),
                         [](const testing::TestParamInfo<std::tuple<JournalCase, bool>>& info) {
                             return std::to_string(info.index / 2) +
                                    (std::get<1>(info.param) ? "_noHardLinks" : "_hardLinks");
                         });

// No save data file at all, in a folder that cannot be written: the new player's
// database could not be made there, so the new start is refused with the
// folder's path and the settings still name the old player.
TEST_F(KeptJournalsFixture, ANewStartInAFolderThatCannotBeWrittenChangesNothing) {
    registeredPlayer();
    ASSERT_EQ(chmod(folder().c_str(), 0555), 0);
    const ge::test::FilePermissionsApply refused;
    if (ge::test::canMakeFileIn(folder().string())) {
        GTEST_SKIP() << "file permissions do not refuse this process, even without root's override";
    }
    std::string kept, unwritable;
    EXPECT_FALSE(Util::startAsNewPlayer(&kept, &unwritable));
    EXPECT_EQ(unwritable, folder().string() + "/");
    EXPECT_EQ(kept, "");
    EXPECT_EQ(settings()->getStringForKey("uuid", ""), kUuid);
    EXPECT_EQ(settings()->getIntegerForKey("coin", -1), 151);
    EXPECT_EQ(settingsUuid(), kUuid);
}

struct StoppedCase {
    const char* name;
    bool settingsWritten;  // the stop came after the settings forgot the player
};

std::ostream& operator<<(std::ostream& out, const StoppedCase& c) {
    return out << c.name;
}

class StoppedNewStartTest : public KeptJournalsFixture, public testing::WithParamInterface<StoppedCase> {};

// A new start stopped after the database and its journal got their kept names
// but before the old ones were removed; now the folder of the save data refuses
// to be written. Once the settings had forgotten the player, the start-up check
// says that the new start cannot be made in that folder, not that the save data
// is damaged; before, the save data is the old player's, and unreadable. A new
// start then is refused with the folder's path, and changes nothing: the files
// and the settings are as they were. With the folder writable again it goes on,
// and the new player's database lies beside the kept pair.
TEST_P(StoppedNewStartTest, AFolderThatRefusesToFinishItIsNamed) {
    const StoppedCase& c = GetParam();
    // The new player registers with a stand-in game server: the game's own keeps
    // its database in the folder that refuses.
    startServer();
    settings()->setStringForKey(GameServer::kBaseUrlKey, server->url(""));
    registeredPlayer();
    const std::string db = userDbPath();
    makeFiles({{"app.db", kDamagedDatabase}, {"app.db-journal", kJournal}});
    ASSERT_EQ(::link(db.c_str(), (db + ".unreadable").c_str()), 0);
    ASSERT_EQ(::link((db + "-journal").c_str(), (db + ".unreadable-journal").c_str()), 0);
    if (c.settingsWritten) {
        settings()->setStringForKey("uuid", "");
        settings()->setIntegerForKey("coin", 0);
        ASSERT_TRUE(settings()->flush());
    }
    const Files before = saveDataFiles();
    const std::string uuidBefore = settingsUuid();
    const std::string dataFolder = folder().string() + "/";
    const std::vector<std::string> cannotWrite = newStartRefusedIn(dataFolder);
    const std::vector<std::string> unreadable = {Util::getText(Util::kTextSaveData),
                                                 Util::getText(Util::kTextUnreadableMessage) + "\n" + db};

    ASSERT_EQ(chmod(folder().c_str(), 0555), 0);
    {
        const ge::test::FilePermissionsApply refused;
        if (ge::test::canMakeFileIn(folder().string())) {
            GTEST_SKIP() << "file permissions do not refuse this process, even without root's override";
        }
        ASSERT_NO_FATAL_FAILURE(launchToTitle());
        tick(2);
        EXPECT_EQ(countPopups(title(), c.settingsWritten ? cannotWrite : unreadable), 1)
            << testing::PrintToString(shownPopups());
        EXPECT_EQ(promptText(), Util::getText(Util::kTextSaveDataUnreadable));
        ASSERT_TRUE(pressOk());

        ASSERT_TRUE(confirmNewStart());
        tick(2);
        EXPECT_EQ(countPopups(title(), cannotWrite), 1) << testing::PrintToString(shownPopups());
        EXPECT_TRUE(title()->isRegistering());
        EXPECT_TRUE(saveDataFiles() == before) << "the save data's files changed";
        EXPECT_EQ(settingsUuid(), uuidBefore);
        EXPECT_EQ(settings()->getIntegerForKey("coin", -1), c.settingsWritten ? 0 : 151);
        ASSERT_TRUE(pressOk());
    }
    ASSERT_EQ(chmod(folder().c_str(), 0755), 0);

    ASSERT_TRUE(confirmNewStart());
    ASSERT_TRUE(tickUntil([] { return title() && !title()->isRegistering(); }));
    EXPECT_EQ(requestsTo("/api/create_user.php"), 1u);
    EXPECT_EQ(Util::getUno(), 123);
    EXPECT_NE(settingsUuid(), "");
    EXPECT_NE(settingsUuid(), kUuid);
    Files found = saveDataFiles();
    found.erase("app.db");
    EXPECT_EQ(found, (Files{{"app.db.unreadable", kDamagedDatabase}, {"app.db.unreadable-journal", kJournal}}));
    EXPECT_TRUE(shownPopups().empty()) << testing::PrintToString(shownPopups());
}

INSTANTIATE_TEST_SUITE_P(Stops, StoppedNewStartTest,
                         testing::Values(StoppedCase{"stopped before the settings were written", false},
                                         StoppedCase{"stopped after the settings were written", true}),
                         [](const testing::TestParamInfo<StoppedCase>& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace game::test
