#include "AppController.h"
#include "BuyCoinLayer.h"
#include "GameServer.h"
#include "IntegratedServer.h"
#include "ModalLayer.h"
#include "StageLayer.h"
#include "StageSelectScene.h"
#include "TitleScene.h"
#include "Util.h"
#include "app/TransitionScene.h"
#include "content/Label.h"
#include "game/ButtonFinder.h"
#include "game/DescriptorRoom.h"
#include "game/FullDisk.h"
#include "game/LaunchedGame.h"
#include "game/SaveDataFixture.h"
#include "game/StageFixture.h"
#include "network/HttpClient.h"
#include "network/TestHttpServer.h"
#include "platform/GLView.h"
#include "platform/host/Folders.h"
#include "platform/host/UserDefaults.h"
#include "server/Program.h"
#include "support/DamagedFiles.h"
#include "support/FilePermissions.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace game::test {
namespace {

// Every test of the game's program is a run of its own: what the save data
// refused during one test (and the game kept in memory) is not held into the next.
class EachTestARun : public testing::EmptyTestEventListener {
    void OnTestStart(const testing::TestInfo&) override { Util::beginRun(); }
};
const bool kEachTestARun = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new EachTestARun);
    return true;
}();

struct UnreadableCase {
    const char* name;
    SaveData data;
    int lang;
};

std::ostream& operator<<(std::ostream& out, const UnreadableCase& c) {
    return out << c.name;
}

class UnreadableSaveDataTest : public SaveDataTest, public testing::WithParamInterface<UnreadableCase> {};

// The settings name a registered player, but the user database holds no player:
// it is unreadable save data, not a new player. The player is told, in the game's
// language, on the title (which stays; the launch screen goes); taps wait; nothing
// is registered; the files stay as they are.
TEST_P(UnreadableSaveDataTest, IsToldOnTheTitleAndNothingIsRegisteredOrChanged) {
    const UnreadableCase& c = GetParam();
    startServer();
    settings()->setStringForKey(GameServer::kBaseUrlKey, server->url(""));
    settings()->setStringForKey("uuid", kUuid);
    settings()->setIntegerForKey("lang", c.lang);
    ASSERT_TRUE(settings()->flush());
    const fs::path db = userDbPath();
    makeSaveData(c.data);
    const std::string before = fileBytes(db);

    ASSERT_NO_FATAL_FAILURE(launchToTitle());
    tickFor(std::chrono::milliseconds(300));

    EXPECT_TRUE(title()->isRegistering());
    EXPECT_EQ(promptText(), Util::getText(Util::kTextSaveDataUnreadable));
    // The alert names the save data's file, which the player may restore.
    const std::vector<std::string> alert = {Util::getText(Util::kTextSaveData),
                                            Util::getText(Util::kTextUnreadableMessage) + "\n" + db.string()};
    EXPECT_FALSE(Util::getText(Util::kTextUnreadableMessage).empty());
    if (c.lang != Util::kLangEnglish) {
        EXPECT_NE(promptText(), "SAVE DATA UNREADABLE");
        EXPECT_EQ(alert[1].find("save data"), std::string::npos) << alert[1];
    }
    // The game's alert popup on the title says it.
    EXPECT_EQ(countPopups(title(), alert), 1) << testing::PrintToString(shownPopups());

    EXPECT_EQ(server->requests().size(), 0u);
    EXPECT_EQ(fileBytes(db), before);
    EXPECT_EQ(ge::host::UserDefaults(settingsPath()).stringForKey("uuid"), kUuid);

    // A tap beside its button leaves the alert; its OK button closes it. The title
    // stays, as taps wait.
    tap(160, 40);
    tick(2);
    EXPECT_EQ(countPopups(title(), alert), 1);
    ge::MenuItemSprite* ok = ButtonFinder::byCaption(title(), "OK");
    ASSERT_NE(ok, nullptr);
    tap(ok);
    tick(2);
    EXPECT_EQ(countPopups(title(), alert), 0);
    tap(160, 284);
    tick(2);
    EXPECT_NE(title(), nullptr);
    EXPECT_EQ(promptText(), Util::getText(Util::kTextSaveDataUnreadable));
}

INSTANTIATE_TEST_SUITE_P(Files, UnreadableSaveDataTest,
                         testing::Values(UnreadableCase{"no user database", SaveData::Missing, Util::kLangEnglish},
                                         UnreadableCase{"an empty file", SaveData::Empty, Util::kLangJapanese},
                                         UnreadableCase{"other tables only", SaveData::OtherTables, Util::kLangKorean},
                                         UnreadableCase{"a damaged file", SaveData::Damaged, Util::kLangThai}),
                         [](const testing::TestParamInfo<UnreadableCase>& info) { return std::to_string(info.index); });

struct RefusedCase {
    const char* name;
    uid_t owner;
    mode_t mode;
};

std::ostream& operator<<(std::ostream& out, const RefusedCase& c) {
    return out << c.name;
}

class RefusedSaveDataTest : public SaveDataTest, public testing::WithParamInterface<RefusedCase> {};

// A registered player's save data that the game may not open (its permissions,
// or another owner's file), or may read but not write: the player is told at the
// start that it is the file's permissions, with its path, not that it is missing
// or damaged (nor, at the first save, that the disk may be full), for fixing them
// keeps the progress. Nothing is registered or changed, and starting over is
// still offered.
TEST_P(RefusedSaveDataTest, IsToldAsAPermissionProblemAndKeepsTheProgress) {
    const RefusedCase& c = GetParam();
    startServer();
    settings()->setStringForKey(GameServer::kBaseUrlKey, server->url(""));
    Util::initUserData();
    Util::registUser(42, kUuid, "");
    Util::setCoin(321);
    settings()->setStringForKey("uuid", kUuid);
    ASSERT_TRUE(settings()->flush());
    const std::string db = userDbPath();
    const std::string before = fileBytes(db);
    ASSERT_EQ(chown(db.c_str(), c.owner == 0 ? getuid() : c.owner, c.owner == 0 ? getgid() : c.owner), 0);
    ASSERT_EQ(chmod(db.c_str(), c.mode), 0);
    {
        const ge::test::FilePermissionsApply refused;
        if (!ge::test::isReadRefused(db) && !ge::test::isWriteRefused(db)) {
            GTEST_SKIP() << "file permissions do not refuse this process, even without root's override";
        }
        ASSERT_NO_FATAL_FAILURE(launchToTitle());
        tickFor(std::chrono::milliseconds(300));
        const std::vector<std::string> alert = {Util::getText(Util::kTextSaveData),
                                                Util::getText(Util::kTextSaveDataRefused) + "\n" + db};
        EXPECT_EQ(countPopups(title(), alert), 1) << testing::PrintToString(shownPopups());
        EXPECT_EQ(promptText(), Util::getText(Util::kTextSaveDataUnreadable));
        EXPECT_TRUE(title()->isRegistering());
        EXPECT_NE(ButtonFinder::byCaption(title(), Util::getText(Util::kTextNewPlayer)), nullptr);
        EXPECT_EQ(server->requests().size(), 0u);
        EXPECT_EQ(ge::host::UserDefaults(settingsPath()).stringForKey("uuid"), kUuid);
    }
    // With its permissions given back, the progress is all there.
    ASSERT_EQ(chown(db.c_str(), getuid(), getgid()), 0);
    ASSERT_EQ(chmod(db.c_str(), 0644), 0);
    EXPECT_EQ(fileBytes(db), before);
    EXPECT_TRUE(Util::isUserDataReadable());
    EXPECT_EQ(Util::getUno(), 42);
    EXPECT_EQ(Util::getCoin(), 321);
}

INSTANTIATE_TEST_SUITE_P(Files, RefusedSaveDataTest,
                         testing::Values(RefusedCase{"no permissions at all", 0, 0},
                                         RefusedCase{"another owner's file", 4321, 0600},
                                         RefusedCase{"a file that may be read but not written", 0, 0444}),
                         [](const testing::TestParamInfo<RefusedCase>& info) { return std::to_string(info.index); });

// No user database and no UUID is a first start: a new player, registered at once.
TEST_F(SaveDataTest, AFirstStartIsANewPlayer) {
    startServer();
    settings()->setStringForKey(GameServer::kBaseUrlKey, server->url(""));
    ASSERT_TRUE(settings()->flush());
    ASSERT_NO_FATAL_FAILURE(launchToTitle());
    ASSERT_TRUE(tickUntil([] { return !title()->isRegistering(); }));
    EXPECT_EQ(Util::getUno(), 123);
    EXPECT_EQ(requestsTo("/api/create_user.php"), 1u);
    EXPECT_EQ(promptText(), Util::getText(1));
    EXPECT_TRUE(shownPopups().empty());
}

// A registered player whose settings are gone too has no UUID to send: the title
// asks for no gift, which the server could never hand out without one.
TEST_F(SaveDataTest, NoGiftCheckGoesOutWithoutAUuid) {
    startServer();
    settings()->setStringForKey(GameServer::kBaseUrlKey, server->url(""));
    Util::initUserData();
    Util::registUser(42, "", "");
    ASSERT_TRUE(settings()->flush());
    ASSERT_NO_FATAL_FAILURE(launchToTitle());
    tickFor(std::chrono::milliseconds(300));
    EXPECT_FALSE(title()->isRegistering());
    EXPECT_EQ(server->requests().size(), 0u);
    tap(160, 284);
    EXPECT_TRUE(tickUntil([] { return dynamic_cast<StageSelectScene*>(screenLayer()) != nullptr; }));
}

struct DamagedSettings {
    const char* name;
    std::string bytes;
};

std::ostream& operator<<(std::ostream& out, const DamagedSettings& c) {
    return out << c.name;
}

class DamagedSettingsTest : public SaveDataTest, public testing::WithParamInterface<DamagedSettings> {};

// The settings file cannot be read (overwritten, or written in the binary format
// by another program): the store starts empty, so the game server address is
// gone and the game plays against its own server. The player is told so, with the
// place of the damaged file, which is kept as it was; the UUID comes back from the
// save data, and the gift the server holds for the player arrives.
TEST_P(DamagedSettingsTest, IsToldWithItsPlaceAndTheUuidComesBackFromTheSaveData) {
    // The game's own server knows the player by the UUID and holds a gift for them,
    // as its first player: on a database of its own, for a game an earlier test of
    // this program launched may have registered players with it.
    for (const char* end : {"", "-wal", "-shm"}) fs::remove(IntegratedServer::databasePath() + end);
    ASSERT_TRUE(IntegratedServer::start());
    const std::string serverDb = IntegratedServer::databasePath();
    IntegratedServer::stop();
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(serverDb.c_str(), &db), SQLITE_OK);
        const std::string sql = "INSERT INTO users(uuid) VALUES('" + kUuid + "')";
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }
    velloria::test::Outcome gift = velloria::test::run({"gift", "--database", serverDb, "--coins", "50", "--title",
                                                        "Sorry", "--message", "For the long wait", "--all"});
    ASSERT_EQ(gift.status, 0) << gift.err;
    Util::initUserData();
    Util::registUser(1, kUuid, "");
    damageSettings(GetParam().bytes);

    ASSERT_NO_FATAL_FAILURE(launchToTitle());
    const std::string kept = settingsPath() + ".unreadable";
    const std::vector<std::string> told = {Util::getText(Util::kTextSettings),
                                           Util::getText(Util::kTextSettingsReset) + "\n" + kept};
    ASSERT_EQ(countPopups(title(), told), 1) << testing::PrintToString(shownPopups());
    EXPECT_EQ(fileBytes(kept), GetParam().bytes);
    EXPECT_EQ(settings()->getStringForKey("uuid"), kUuid);
    EXPECT_EQ(ge::host::UserDefaults(settingsPath()).stringForKey("uuid"), kUuid);
    EXPECT_TRUE(GameServer::usesIntegratedServer());

    const std::vector<std::string> giftPopup = {"Sorry", "For the long wait"};
    ASSERT_TRUE(tickUntil([&] { return countPopups(title(), giftPopup) == 1; }))
        << testing::PrintToString(shownPopups());
    EXPECT_EQ(Util::getCoin(), 150);
    // Told once: the next title says nothing of it.
    director()->replaceScene(TitleScene::createScene());
    tick(2);
    EXPECT_EQ(countPopups(title(), told), 0);
}

INSTANTIATE_TEST_SUITE_P(Files, DamagedSettingsTest,
                         testing::Values(DamagedSettings{"random bytes", ge::test::randomBytes()},
                                         DamagedSettings{"a binary property list", ge::test::binaryPropertyList()}),
                         [](const testing::TestParamInfo<DamagedSettings>& info) {
                             return std::to_string(info.index);
                         });

// The scene the player sees, or is about to.
ge::Scene* shownScene() {
    ge::Scene* scene = ge::Director::getInstance()->getRunningScene();
    if (auto* transition = dynamic_cast<ge::TransitionScene*>(scene)) scene = transition->getInScene();
    return scene;
}

// What the player does while the disk is full.
enum class Play { StageResult, RewardCoins, LoginDay };

struct WriteCase {
    const char* name;
    Play play;
};

std::ostream& operator<<(std::ostream& out, const WriteCase& c) {
    return out << c.name;
}

// A registered player plays on while the disk is full.
class WriteFailureTest : public StageFixture, public testing::WithParamInterface<WriteCase> {
  protected:
    void TearDown() override {
        ge::network::HttpClient::destroyInstance();
        server.reset();
        StageFixture::TearDown();
    }
    // Frames, with real time for replies of the game server, until the condition holds.
    bool framesUntilReal(const std::function<bool()>& done) {
        auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (!done() && std::chrono::steady_clock::now() < until) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    std::optional<TestHttpServer> server;
};

// A write that fails during play changes nothing stored (the old save data and
// settings stay whole), the game goes on with what it holds in memory, and the
// player is told once, however many writes fail.
TEST_P(WriteFailureTest, IsToldOnceAndLosesNothingStored) {
    const WriteCase& c = GetParam();
    const std::string settingsFile = ge::host::Folders::configDirectory() + "/UserDefaults.plist";
    Util::setPlayCoin(100);
    if (c.play == Play::LoginDay) {
        server.emplace(
            [](const ServerRequest&) {
                ServerReply reply;
                reply.body = gmtText(std::time(nullptr));
                return reply;
            },
            std::chrono::seconds(300));
        ge::UserDefault::getInstance()->setStringForKey(GameServer::kBaseUrlKey, server->url(""));
        ASSERT_TRUE(ge::UserDefault::getInstance()->flush());
    } else {
        ASSERT_NO_FATAL_FAILURE(startStage(1));
    }
    const std::string storedData = fileBytes(ge::test::FirstLaunch::userDatabasePath());
    const std::string storedSettings = fileBytes(settingsFile);
    ASSERT_NE(storedSettings, "<none>");
    const std::vector<std::string> told = {Util::getText(Util::kTextSaveData), Util::getText(Util::kTextWriteFailed)};
    AppController controller;
    if (c.play == Play::RewardCoins) {
        // Rewarded videos play from the coin shop.
        director->replaceScene(BuyCoinLayer::createScene());
        frames(2);
    }
    {
        FullDisk full;
        switch (c.play) {
            case Play::StageResult:
                stage->showResultOver(StageLayer::kResultClear);
                break;
            case Play::RewardCoins:
                controller.didCompleteRewardedVideo("Main Menu", 10);
                break;
            case Play::LoginDay:
                director->runWithScene(StageSelectScene::createScene());
                break;
        }
        EXPECT_TRUE(framesUntilReal([&] { return countPopups(shownScene(), told) == 1; }))
            << testing::PrintToString(popupTexts(shownScene()));
        // More coins, as play goes on: the write fails again, and nothing more is said.
        Util::setPlayCoin(Util::getPlayCoin() + 3);
        frames(5);
        EXPECT_EQ(countPopups(shownScene(), told), 1);
    }
    EXPECT_EQ(fileBytes(ge::test::FirstLaunch::userDatabasePath()), storedData);
    EXPECT_EQ(fileBytes(settingsFile), storedSettings);
    for (const auto& entry : fs::directory_iterator(fs::path(settingsFile).parent_path())) {
        EXPECT_EQ(entry.path().filename().string().find(".tmp-"), std::string::npos) << entry.path();
    }
    // What the game holds reaches the disk with the next write that succeeds.
    const int coins = Util::getPlayCoin();
    EXPECT_GE(coins, 103);
    Util::setBgm(Util::isBgm());
    EXPECT_EQ(ge::host::UserDefaults(settingsFile).integerForKey("coin"), coins);
}

// A stage result the full disk refuses stays the player's for the run: the coins,
// the next stage and the high score. The next write the disk takes stores them.
TEST_F(WriteFailureTest, ARefusedStageResultIsKeptForTheRunAndStoredByTheNextWrite) {
    ASSERT_NO_FATAL_FAILURE(startStage(1));
    Util::setPlayCoin(140);
    {
        FullDisk full;
        stage->showResultOver(StageLayer::kResultClear);
        EXPECT_EQ(Util::getCoin(), 140);
        EXPECT_TRUE(Util::isStageOpen(2));
        EXPECT_EQ(Util::getHighScore(1), 100);
        // Spent while the disk is still full: refused, and nothing held is lost.
        EXPECT_FALSE(Util::buyStage(5, 20));
        EXPECT_EQ(Util::getCoin(), 140);
        EXPECT_FALSE(Util::isStageOpen(5));
    }
    // A new game scene starts from the wallet the run holds.
    Util::setPlayCoin(0);
    director->replaceScene(GameScene::createScene());
    frames(2);
    EXPECT_EQ(Util::getPlayCoin(), 140);
    // The disk takes writes again: a purchase stores what was held, with itself.
    EXPECT_TRUE(Util::buyStage(5, 20));
    EXPECT_EQ(Util::getCoin(), 120);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(ge::test::FirstLaunch::userDatabasePath().c_str(), &db), SQLITE_OK);
    auto number = [db](const char* sql) {
        sqlite3_stmt* query = nullptr;
        int value = -1;
        if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) == SQLITE_OK && sqlite3_step(query) == SQLITE_ROW) {
            value = sqlite3_column_int(query, 0);
        }
        sqlite3_finalize(query);
        return value;
    };
    EXPECT_EQ(number("SELECT coin FROM user_status"), 120);
    EXPECT_EQ(number("SELECT count(*) FROM user_stage WHERE stage_no IN (2, 5)"), 2);
    EXPECT_EQ(number("SELECT high_length FROM user_score WHERE stage_no=1"), 100);
    sqlite3_close(db);
}

INSTANTIATE_TEST_SUITE_P(Play, WriteFailureTest,
                         testing::Values(WriteCase{"the result of a stage", Play::StageResult},
                                         WriteCase{"the coins of a rewarded video", Play::RewardCoins},
                                         WriteCase{"the day of a login", Play::LoginDay}),
                         [](const testing::TestParamInfo<WriteCase>& info) { return std::to_string(info.index); });

// What finds no descriptor left to be written with.
enum class Shortage { StageResult, Setting };

struct ShortageCase {
    const char* name;
    Shortage write;
};

std::ostream& operator<<(std::ostream& out, const ShortageCase& c) {
    return out << c.name;
}

// A registered player plays on while the game has no descriptor to spare.
class DescriptorShortageTest : public StageFixture, public testing::WithParamInterface<ShortageCase> {};

// A write that finds no descriptor left to open a file with (a stage's result
// in the save data, or the wallet's play copy in the settings) changes nothing
// stored, and the player is told once that progress could not be saved as the
// game has no file descriptors left, with the limit of open files to raise
// (ulimit -n), not that the disk may be full: freeing disk space would not
// help. What the game holds is kept for the run.
TEST_P(DescriptorShortageTest, IsToldWithTheLimitToRaiseNotAFullDisk) {
    const std::string settingsFile = ge::host::Folders::configDirectory() + "/UserDefaults.plist";
    const std::string userDb = ge::test::FirstLaunch::userDatabasePath();
    ASSERT_NO_FATAL_FAILURE(startStage(1));
    Util::setPlayCoin(140);
    const std::string storedData = fileBytes(userDb);
    const std::string storedSettings = fileBytes(settingsFile);
    ASSERT_NE(storedSettings, "<none>");
    {
        const NoDescriptorLeft none;
        ASSERT_TRUE(none.lowered());
        switch (GetParam().write) {
            case Shortage::StageResult:
                Util::recordStageResult(1, 100, 150, 2);
                break;
            case Shortage::Setting:
                Util::setPlayCoin(150);
                break;
        }
        // A write that fails the same way after it brings nothing more.
        Util::setPlayCoin(153);
    }
    const std::vector<std::string> told = {Util::getText(Util::kTextSaveData),
                                           Util::getText(Util::kTextWriteFailedNoDescriptor)};
    const std::vector<std::string> fullDisk = {Util::getText(Util::kTextSaveData),
                                               Util::getText(Util::kTextWriteFailed)};
    EXPECT_TRUE(framesUntil(30, [&] { return countPopups(shownScene(), told) == 1; }))
        << testing::PrintToString(popupTexts(shownScene()));
    frames(5);
    EXPECT_EQ(countPopups(shownScene(), told), 1);
    EXPECT_EQ(countPopups(shownScene(), fullDisk), 0);
    EXPECT_EQ(fileBytes(userDb), storedData);
    EXPECT_EQ(fileBytes(settingsFile), storedSettings);
    EXPECT_EQ(Util::getPlayCoin(), 153);
    if (GetParam().write == Shortage::StageResult) {
        EXPECT_TRUE(Util::isStageOpen(2));
        EXPECT_EQ(Util::getHighScore(1), 100);
    }
}

INSTANTIATE_TEST_SUITE_P(Writes, DescriptorShortageTest,
                         testing::Values(ShortageCase{"the result of a stage", Shortage::StageResult},
                                         ShortageCase{"a setting", Shortage::Setting}),
                         [](const testing::TestParamInfo<ShortageCase>& info) { return std::to_string(info.index); });

}  // namespace
}  // namespace game::test
