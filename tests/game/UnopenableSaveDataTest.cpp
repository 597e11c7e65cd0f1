// Save data that is whole but that SQLite cannot open, for a reason outside the
// file or for its folder's permissions: it is told as a file the game cannot open,
// with its own cause, and never kept aside.
#include "GameServer.h"
#include "Util.h"
#include "game/ButtonFinder.h"
#include "game/DescriptorRoom.h"
#include "game/SaveDataFixture.h"
#include "platform/host/Folders.h"
#include "platform/host/UserDefaults.h"
#include "support/FilePermissions.h"
#include "support/ScopedVariable.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace game::test {
namespace {

// Far beyond what SQLite opens (about 500 bytes), far within what the system does.
constexpr size_t kLongFolder = 600;

// A data home below the tests' own whose game folder's path (with its final '/')
// has kLongFolder characters.
std::string longDataHome(const std::string& base) {
    const std::string game = std::string("/") + ge::host::Folders::kApplicationName + "/";
    std::string home = base;
    while (home.size() + game.size() + 201 < kLongFolder) home += "/" + std::string(200, 'd');
    return home + "/" + std::string(kLongFolder - home.size() - game.size() - 1, 'e');
}

// What keeps SQLite from an intact app.db that lies in its place.
enum class Cause {
    LongPath,    // the data folder's path is kLongFolder characters long
    ShutFolder,  // the data folder may not be searched (mode 0600)
};

struct UnopenableCase {
    const char* name;
    Cause cause;
    int told;  // the alert's text, which names the cause
};

std::ostream& operator<<(std::ostream& out, const UnopenableCase& c) {
    return out << c.name;
}

class UnopenableSaveDataTest : public SaveDataTest {
  protected:
    void TearDown() override {
        putBack();
        if (!madeFolder.empty()) fs::remove_all(madeFolder);
        SaveDataTest::TearDown();
    }

    // A player registered as user 42 with 321 coins, in the settings and the save
    // data, who will register nobody else: the game server is a stand-in.
    void registeredPlayer() {
        startServer();
        settings()->setStringForKey(GameServer::kBaseUrlKey, server->url(""));
        Util::initUserData();
        Util::registUser(42, kUuid, "");
        Util::setCoin(321);
        settings()->setStringForKey("uuid", kUuid);
        ASSERT_TRUE(settings()->flush());
    }

    // Keeps app.db out of SQLite's reach; its path then.
    std::string shut(Cause cause) {
        const std::string db = userDbPath();
        if (cause == Cause::ShutFolder) {
            shutFolder = fs::path(db).parent_path().string();
            EXPECT_EQ(chmod(shutFolder.c_str(), 0600), 0);
            return db;
        }
        const char* tests = std::getenv("XDG_DATA_HOME");
        EXPECT_NE(tests, nullptr);
        if (!tests) return db;
        const std::string home = longDataHome(tests);
        madeFolder = home.substr(0, home.find('/', std::string(tests).size() + 1));
        longHome.emplace("XDG_DATA_HOME", home);
        EXPECT_EQ(ge::FileUtils::getInstance()->getWritablePath().size(), kLongFolder);
        movedFrom = db;
        movedTo = userDbPath();
        fs::rename(movedFrom, movedTo);
        return movedTo;
    }

    // The folder app.db was kept from SQLite in may be looked into again.
    void lift() {
        if (!shutFolder.empty()) chmod(shutFolder.c_str(), 0755);
        shutFolder.clear();
    }
    // Takes the cause away: app.db is back at its usual place.
    void putBack() {
        lift();
        longHome.reset();
        std::error_code none;
        if (!movedTo.empty()) fs::rename(movedTo, movedFrom, none);
        movedTo.clear();
    }

    // The names of the save data's files in the folder: app.db, its journals and
    // the files kept aside.
    static std::vector<std::string> saveDataNamesIn(const fs::path& folder) {
        std::vector<std::string> names;
        std::error_code none;
        for (const auto& entry : fs::directory_iterator(folder, none)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("app.db", 0) == 0) names.push_back(name);
        }
        return names;
    }

    void expectTheProgressIsThere() {
        EXPECT_TRUE(Util::isUserDataReadable());
        EXPECT_EQ(Util::getUno(), 42);
        EXPECT_EQ(Util::getCoin(), 321);
    }

    std::string shutFolder, movedFrom, movedTo;
    // The first of the long folders, with everything in it.
    std::string madeFolder;
    std::optional<ge::test::ScopedVariable> longHome;
};

class UnopenableCauseTest : public UnopenableSaveDataTest, public testing::WithParamInterface<UnopenableCase> {};

// A registered player's app.db, whole, that SQLite cannot open for its path or
// its folder: the title says the game cannot open it, with its path (not that it
// is missing or damaged), and why: a path too long (not its permissions), or its
// folder's permissions. "Start as a new player", even answered Yes, moves nothing
// and forgets nobody: the player is told nothing has changed. With the cause gone,
// the progress is all there. The log says that the file could not be opened, not
// that it holds no user tables.
TEST_P(UnopenableCauseTest, IsToldAsAFileTheGameMayNotOpenAndStaysInItsPlace) {
    const UnopenableCase& c = GetParam();
    ASSERT_NO_FATAL_FAILURE(registeredPlayer());
    const std::string before = fileBytes(userDbPath());
    const std::string db = shut(c.cause);
    ASSERT_FALSE(HasFailure());
    const std::string folder = fs::path(db).parent_path().string() + "/";
    {
        const ge::test::FilePermissionsApply refused;
        if (c.cause == Cause::ShutFolder && !ge::test::isReadRefused(db)) {
            GTEST_SKIP() << "file permissions do not refuse this process, even without root's override";
        }
        ASSERT_NO_FATAL_FAILURE(launchToTitle());
        tickFor(std::chrono::milliseconds(300));
        const std::vector<std::string> mayNotOpen = {Util::getText(Util::kTextSaveData),
                                                     Util::getText(c.told) + "\n" + db};
        EXPECT_EQ(countPopups(title(), mayNotOpen), 1) << testing::PrintToString(shownPopups());
        EXPECT_EQ(promptText(), Util::getText(Util::kTextSaveDataUnreadable));
        ASSERT_TRUE(pressOk());

        // The question before a new start says that nothing will change for a
        // file its path keeps the game from (not what is lost, nor where the
        // file would be kept); not for one its permissions keep from it.
        ASSERT_TRUE(press(Util::getText(Util::kTextNewPlayer)));
        const std::vector<std::string> nothingChanges = {Util::getText(Util::kTextNewPlayerQuestion),
                                                         Util::getText(Util::kTextNewPlayerNoChange)};
        EXPECT_EQ(countPopups(title(), nothingChanges), c.told == Util::kTextSaveDataShut ? 1 : 0)
            << testing::PrintToString(shownPopups());
        ASSERT_TRUE(press(Util::getText(7)));
        tickFor(std::chrono::milliseconds(200));
        // Refused: for a file its path keeps the game from, with the same
        // message again (not that the folder could not be written).
        const std::vector<std::string> newStartRefused =
            c.told == Util::kTextSaveDataShut ? mayNotOpen : newStartRefusedIn(folder);
        EXPECT_EQ(countPopups(title(), newStartRefused), 1) << testing::PrintToString(shownPopups());
        EXPECT_EQ(countPopups(title(), newStartRefusedIn(folder)), c.told == Util::kTextSaveDataShut ? 0 : 1);
        EXPECT_TRUE(title()->isRegistering());
        EXPECT_EQ(settings()->getStringForKey("uuid", ""), kUuid);
        EXPECT_EQ(Util::getPlayCoin(), 321);
        EXPECT_EQ(ge::host::UserDefaults(settingsPath()).stringForKey("uuid"), kUuid);
        EXPECT_EQ(server->requests().size(), 0u);

        // What the next start logs.
        testing::internal::CaptureStdout();
        Util::initUserData();
        const std::string log = testing::internal::GetCapturedStdout();
        EXPECT_NE(log.find("util: the user database " + db + " "), std::string::npos) << log;
        EXPECT_NE(log.find(" be opened: "), std::string::npos) << log;
        EXPECT_EQ(log.find("no user tables;"), std::string::npos) << log;
    }
    lift();
    EXPECT_EQ(saveDataNamesIn(folder), std::vector<std::string>{"app.db"}) << "app.db did not stay in its place";
    putBack();
    EXPECT_TRUE(fileBytes(userDbPath()) == before) << "app.db changed";
    expectTheProgressIsThere();
}

INSTANTIATE_TEST_SUITE_P(Causes, UnopenableCauseTest,
                         testing::Values(UnopenableCase{"a data folder of 600 characters", Cause::LongPath,
                                                        Util::kTextSaveDataShut},
                                         UnopenableCase{"a data folder that may not be searched", Cause::ShutFolder,
                                                        Util::kTextSaveDataRefused}),
                         [](const testing::TestParamInfo<UnopenableCase>& info) { return std::to_string(info.index); });

// With no descriptor left, app.db cannot be opened: the start-up check says that
// the system keeps it from SQLite, not that it is missing or damaged nor that its
// permissions refuse it, and a new start leaves it and the player's settings as
// they are. What the title then tells and asks is at hand without a descriptor
// (the game language's texts, read as the run began): the alert's title and
// message, and the question before a new start, which says that nothing will
// change.
TEST_F(UnopenableSaveDataTest, WithNoDescriptorLeftIsNotTakenForMissingOrDamaged) {
    ASSERT_NO_FATAL_FAILURE(registeredPlayer());
    const std::string db = userDbPath();
    const std::string before = fileBytes(db);
    const int told[] = {Util::kTextSaveData, Util::kTextSaveDataShut, Util::kTextNewPlayer,
                        Util::kTextNewPlayerQuestion, Util::kTextNewPlayerNoChange};
    Util::beginRun();
    Util::SaveData found = Util::SaveData::Readable;
    bool shut = false;
    bool started = true;
    std::string kept, unwritable;
    std::vector<std::string> texts;
    {
        const NoDescriptorLeft none;
        ASSERT_TRUE(none.lowered());
        found = Util::checkUserData();
        for (int no : told) texts.push_back(Util::getText(no));
        shut = Util::isUserDataShut();
        started = Util::startAsNewPlayer(&kept, &unwritable);
    }
    for (size_t i = 0; i < std::size(told); ++i) {
        EXPECT_FALSE(texts[i].empty()) << "text " << told[i];
        EXPECT_EQ(texts[i], Util::getText(told[i])) << "text " << told[i];
    }
    EXPECT_EQ(found, Util::SaveData::Shut);
    EXPECT_TRUE(shut);
    EXPECT_FALSE(started);
    EXPECT_EQ(kept, "");
    EXPECT_EQ(unwritable, fs::path(db).parent_path().string() + "/");
    EXPECT_EQ(saveDataNamesIn(fs::path(db).parent_path()), std::vector<std::string>{"app.db"});
    EXPECT_TRUE(fileBytes(db) == before) << "app.db changed";
    EXPECT_EQ(ge::host::UserDefaults(settingsPath()).stringForKey("uuid"), kUuid);
    EXPECT_EQ(settings()->getStringForKey("uuid", ""), kUuid);
    EXPECT_EQ(Util::checkUserData(), Util::SaveData::Readable);
    expectTheProgressIsThere();
}

}  // namespace
}  // namespace game::test
