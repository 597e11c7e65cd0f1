#include "GameServer.h"
#include "IntegratedServer.h"
#include "ModalLayer.h"
#include "ScreenParts.h"
#include "TitleScene.h"
#include "Util.h"
#include "content/Label.h"
#include "game/DescriptorRoom.h"
#include "game/LaunchedGame.h"
#include "platform/FileUtils.h"
#include "platform/GLView.h"
#include "platform/host/Folders.h"
#include "server/Program.h"
#include "server/RefusedCall.h"
#include "support/TestEnvironment.h"
#include "support/VirtualDisplay.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace game::test {
namespace {

// The game as a new player starts it: no settings, so no server address.
class IntegratedServerTest : public LaunchedGame {
  protected:
    static TitleScene* title() { return dynamic_cast<TitleScene*>(screenLayer()); }
    static ModalLayer* popup() {
        if (!title()) return nullptr;
        for (ge::Node* child : title()->getChildren()) {
            if (auto* modal = dynamic_cast<ModalLayer*>(child)) return modal;
        }
        return nullptr;
    }
    static std::vector<std::string> popupTexts() {
        std::vector<std::string> texts;
        ModalLayer* modal = popup();
        if (!modal || modal->getChildren().empty()) return texts;
        for (ge::Node* child : modal->getChildren().at(0)->getChildren()) {
            if (auto* label = dynamic_cast<ge::Label*>(child)) texts.push_back(label->getString());
        }
        return texts;
    }

    // The first integer of a query on the game server's own database, or -1.
    static int queryServer(const std::string& sql) {
        sqlite3* db = nullptr;
        int value = -1;
        if (sqlite3_open(IntegratedServer::databasePath().c_str(), &db) == SQLITE_OK) {
            sqlite3_busy_timeout(db, 10000);
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK && sqlite3_step(stmt) == SQLITE_ROW) {
                value = sqlite3_column_int(stmt, 0);
            }
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return value;
    }
    static void execServer(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(IntegratedServer::databasePath().c_str(), &db), SQLITE_OK);
        sqlite3_busy_timeout(db, 10000);
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
        sqlite3_close(db);
    }

    // What the server takes in this process when it starts; nullopt when it
    // did not start.
    static std::optional<size_t> descriptorsTheServerTakes() {
        const size_t before = IntegratedServer::descriptorsOpen();
        if (!IntegratedServer::start()) return std::nullopt;
        const size_t taken = IntegratedServer::descriptorsOpen() - before;
        IntegratedServer::stop();
        return taken;
    }

    void TearDown() override {
        LaunchedGame::TearDown();
        std::filesystem::remove(IntegratedServer::databasePath());
        std::filesystem::remove(IntegratedServer::databasePath() + "-wal");
        std::filesystem::remove(IntegratedServer::databasePath() + "-shm");
    }
};

TEST_F(IntegratedServerTest, ANewInstallationPlaysAgainstItsOwnServerUntilTheGameEnds) {
    ASSERT_TRUE(launch(640, 1136));
    EXPECT_TRUE(IntegratedServer::isRunning());
    EXPECT_EQ(GameServer::getBaseUrl(), IntegratedServer::url());
    EXPECT_TRUE(std::filesystem::exists(IntegratedServer::databasePath()));
    controller.willTerminate();
    launched = false;
    EXPECT_FALSE(IntegratedServer::isRunning());
    EXPECT_EQ(GameServer::getBaseUrl(), "");
}

TEST_F(IntegratedServerTest, AnInstallationWithAServerAddressStartsNoServerOfItsOwn) {
    settings()->setStringForKey(GameServer::kBaseUrlKey, "http://127.0.0.1:1");
    settings()->flush();
    ASSERT_TRUE(launch(640, 1136));
    EXPECT_FALSE(IntegratedServer::isRunning());
    EXPECT_EQ(GameServer::getBaseUrl(), "http://127.0.0.1:1");
}

// A new game registers with its own server; the operator hands out a gift while
// it runs; the title shows the gift once and the wallet grows once, even when the
// acknowledgement is lost and the server sends the gift again.
TEST_F(IntegratedServerTest, ANewGameRegistersAndAGiftReachesTheWalletOnce) {
    ASSERT_TRUE(launch(640, 1136));
    tick();  // the intro runs
    ASSERT_NE(screenLayer(), nullptr);
    tap(160, 284);  // past the intro
    ASSERT_TRUE(tickUntil([] { return title() != nullptr; }));
    ASSERT_TRUE(tickUntil([] { return Util::getUno() != 0 && !title()->isRegistering(); }));
    const int uno = Util::getUno();
    EXPECT_EQ(Util::getCoin(), 100);
    EXPECT_EQ(queryServer("SELECT count(*) FROM users"), 1);

    velloria::test::Outcome gift =
        velloria::test::run({"gift", "--database", IntegratedServer::databasePath(), "--coins", "50", "--title",
                             "Sorry", "--message", "For the long wait", "--all"});
    ASSERT_EQ(gift.status, 0) << gift.err;

    // The title asks for gifts each time it is built.
    director()->replaceScene(TitleScene::createScene());
    ASSERT_TRUE(tickUntil([] { return popup() != nullptr; }));
    EXPECT_EQ(popupTexts(), (std::vector<std::string>{"Sorry", "For the long wait"}));
    EXPECT_EQ(Util::getCoin(), 150);
    const std::string received =
        "SELECT count(*) FROM user_gifts WHERE received_at IS NOT NULL AND uno=" + std::to_string(uno);
    ASSERT_TRUE(tickUntil([&] { return queryServer(received) == 1; }));
    tap(160, 284);  // closes the popup
    tick(2);
    EXPECT_EQ(popup(), nullptr);

    // The acknowledgement never reached the server: it sends the gift again.
    execServer("UPDATE user_gifts SET received_at = NULL");
    director()->replaceScene(TitleScene::createScene());
    ASSERT_TRUE(tickUntil([&] { return queryServer(received) == 1; }));
    tick(10);
    EXPECT_EQ(popup(), nullptr);
    EXPECT_EQ(Util::getCoin(), 150);
    EXPECT_EQ(Util::getPlayCoin(), 150);
}

// A text of the committed master database, read as another program would.
std::string masterText(const char* table, int no) {
    const std::string path = (ge::test::sourceDir() / "Resources" / "data.db").string();
    sqlite3* db = nullptr;
    std::string text;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK) {
        sqlite3_stmt* query = nullptr;
        const std::string sql = std::string("SELECT text FROM ") + table + " WHERE no=?";
        if (sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) == SQLITE_OK) {
            sqlite3_bind_int(query, 1, no);
            if (sqlite3_step(query) == SQLITE_ROW) text = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
        }
        sqlite3_finalize(query);
    }
    sqlite3_close(db);
    return text;
}

struct LowLimit {
    const char* name;
    // Descriptors the limit leaves beyond those the game's own server takes.
    size_t beyondTheServer;
};

std::ostream& operator<<(std::ostream& out, const LowLimit& c) {
    return out << c.name;
}

class IntegratedServerLimitTest : public IntegratedServerTest, public testing::WithParamInterface<LowLimit> {
  protected:
    void TearDown() override {
        IntegratedServerTest::TearDown();
        std::error_code none;
        if (!bundle.empty()) std::filesystem::remove_all(bundle, none);
    }

    // The game's resources in a folder of their own, each a link to the
    // committed one: the master database has a path no launch of this program
    // has read texts from, so that this launch reads them.
    void bundleOfItsOwn() {
        bundle = ge::test::makeTempDir("bundle");
        for (const auto& entry : std::filesystem::directory_iterator(ge::test::sourceDir() / "Resources")) {
            std::filesystem::create_symlink(entry.path(), bundle / entry.path().filename());
        }
        ge::host::Folders::setBundleDirectory(bundle.string());
        ge::FileUtils::destroyInstance();
    }

    std::filesystem::path bundle;
};

// A new installation launched under a limit of open files that leaves its own
// server the descriptors it takes, but the game few beside them: the server is
// not started, and the log says so, with the limit that would do; the game
// goes on without it. The launch has read the texts of the game's language,
// and they are there while the limit holds, as the save-data alerts need
// them: the server never takes the descriptors they are read with.
TEST_P(IntegratedServerLimitTest, LeavesTheGameRoomForItsFilesAndTheTexts) {
    const LowLimit& c = GetParam();
    const std::optional<size_t> taken = descriptorsTheServerTakes();
    ASSERT_TRUE(taken);
    const size_t server = *taken;
    const std::string title = masterText("stringval", Util::kTextSaveData);
    const std::string shut = masterText("stringval", Util::kTextSaveDataShut);
    ASSERT_FALSE(title.empty());
    bundleOfItsOwn();

    testing::internal::CaptureStdout();
    bool running = true;
    std::string told, message;
    {
        const DescriptorRoom room(server + c.beyondTheServer);
        ASSERT_TRUE(room.lowered());
        const bool started = launch(640, 1136);
        running = IntegratedServer::isRunning();
        told = Util::getText(Util::kTextSaveData);
        message = Util::getText(Util::kTextSaveDataShut);
        EXPECT_TRUE(started);
    }
    const std::string log = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(running) << "the server took " << server << " descriptors";
    EXPECT_EQ(GameServer::getBaseUrl(), "");
    EXPECT_NE(log.find("IntegratedServer: start: not started: the descriptor limit ("), std::string::npos) << log;
    EXPECT_NE(log.find("raise the limit (ulimit -n) to "), std::string::npos) << log;
    EXPECT_EQ(told, title);
    EXPECT_EQ(message, shut);
}

// While it lives the process's soft limit of open files leaves it `room`
// descriptors beyond those it has open: the limit the server's start weighs.
class RoomBeyondOpen : public DescriptorRoom {
  public:
    explicit RoomBeyondOpen(size_t room)
        : DescriptorRoom(Limit{static_cast<rlim_t>(IntegratedServer::descriptorsOpen() + room)}) {}
};

// A limit that leaves, beyond what the game has open, what its server takes
// as it starts, the game's connection to it and what play opens at once
// beside them starts the server: the start asks no more room than the game
// really uses, so that a limit the game plays at lets a new player register.
// Play opens 5 at most at the title (its music, a request's connection and
// wake-up pair, a file read for a moment) and, where stages are recorded, 8 at
// a stage's end (the music, the recording's file twice and a socket pair,
// app.db, its journal and its folder).
TEST_F(IntegratedServerTest, ALimitLeavingWhatPlayOpensBesideTheServerStartsIt) {
    const std::optional<size_t> taken = descriptorsTheServerTakes();
    ASSERT_TRUE(taken);
    const size_t server = *taken;
    const struct {
        bool recordsStages;
        size_t play;
    } cases[] = {{false, 5}, {true, 8}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.recordsStages ? "stages recorded" : "no recording");
        const RoomBeyondOpen room(server + 1 + c.play);
        ASSERT_TRUE(room.lowered());
        EXPECT_TRUE(IntegratedServer::start(c.recordsStages)) << "the server takes " << server << " descriptors";
        EXPECT_EQ(IntegratedServer::limitWanted(), 0u);
        IntegratedServer::stop();
    }
}

// Descriptors open only for a while, like the socket pair and two pipes that
// GStreamer's plugin registry build holds for seconds on a first launch that
// records, as the start counts them.
class OpenForAWhile {
  public:
    OpenForAWhile() { opened_ = pipe(fds_) == 0 && pipe(fds_ + 2) == 0; }
    ~OpenForAWhile() { close(); }
    OpenForAWhile(const OpenForAWhile&) = delete;
    OpenForAWhile& operator=(const OpenForAWhile&) = delete;
    bool opened() const { return opened_; }
    static constexpr size_t kCount = 4;
    void close() {
        for (int& fd : fds_) {
            if (fd >= 0) ::close(fd);
            fd = -1;
        }
    }

  private:
    int fds_[kCount] = {-1, -1, -1, -1};
    bool opened_ = false;
};

// A start that finds too little room while descriptors are open only for a
// while waits for them to close and counts again: it starts the server at a
// limit that leaves what play opens beside it once they are gone, and where
// even that is short, it asks the limit that a start without them asks, which
// the title names. Where the wait ends with them still open, they are
// counted. A start that finds room never waits.
TEST_F(IntegratedServerTest, DescriptorsOpenForAWhileAreWaitedForWhereTheyLeaveTooLittleRoom) {
    const std::optional<size_t> taken = descriptorsTheServerTakes();
    ASSERT_TRUE(taken);
    const size_t server = *taken;
    // Where stages are recorded, play opens 8 at most beside the server.
    const size_t play = 8;
    size_t wantedWithout = 0;
    {
        const RoomBeyondOpen room(server + 1 + play - 1);
        ASSERT_TRUE(room.lowered());
        ASSERT_FALSE(IntegratedServer::start(true));
        wantedWithout = IntegratedServer::limitWanted();
        ASSERT_GT(wantedWithout, 0u);
    }
    const struct {
        const char* name;
        size_t room;
        bool closedByTheWait;
        bool starts;
        size_t wanted;
    } cases[] = {
        {"room for play once closed", server + 1 + play, true, true, 0},
        {"one short once closed", server + 1 + play - 1, true, false, wantedWithout},
        {"still open after the wait", server + 1 + play - 1, false, false, wantedWithout + OpenForAWhile::kCount},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RoomBeyondOpen room(c.room);
        ASSERT_TRUE(room.lowered());
        OpenForAWhile passing;
        ASSERT_TRUE(passing.opened());
        int waits = 0;
        const bool started = IntegratedServer::start(true, [&] {
            ++waits;
            if (c.closedByTheWait) passing.close();
            return c.closedByTheWait;
        });
        EXPECT_EQ(started, c.starts) << "the server takes " << server << " descriptors";
        EXPECT_EQ(waits, 1);
        EXPECT_EQ(IntegratedServer::limitWanted(), c.wanted);
        IntegratedServer::stop();
    }

    OpenForAWhile passing;
    ASSERT_TRUE(passing.opened());
    int waits = 0;
    EXPECT_TRUE(IntegratedServer::start(true, [&] {
        ++waits;
        return true;
    }));
    EXPECT_EQ(waits, 0);
    IntegratedServer::stop();
}

INSTANTIATE_TEST_SUITE_P(Limits, IntegratedServerLimitTest,
                         testing::Values(LowLimit{"just the server's", 0}, LowLimit{"the server's and four", 4}),
                         [](const testing::TestParamInfo<LowLimit>& info) { return std::to_string(info.index); });

class IntegratedServerNoRoomTitleTest : public IntegratedServerTest, public testing::WithParamInterface<int> {
  protected:
    static std::string prompt() {
        ge::Node* background = title() ? title()->getChildByTag(TitleScene::kTagBackground) : nullptr;
        auto* label = background ? dynamic_cast<ge::Label*>(background->getChildByTag(TitleScene::kTagPrompt)) : nullptr;
        return label ? label->getString() : "";
    }
};

// A new player's game whose own server the limit of open files kept from
// starting: the title's first start cannot register, and its prompt says that
// the server was not started and the limit to raise to, the one the log names,
// in the game's language; never that the connection failed and to restart,
// which would fail the same way. Taps wait, as for any failed registration.
TEST_P(IntegratedServerNoRoomTitleTest, TheTitleNamesTheLimitToRaiseNotAFailedConnection) {
    const std::optional<size_t> taken = descriptorsTheServerTakes();
    ASSERT_TRUE(taken);
    const size_t server = *taken;
    Util::setLang(GetParam());

    testing::internal::CaptureStdout();
    {
        const DescriptorRoom room(server);
        ASSERT_TRUE(room.lowered());
        EXPECT_TRUE(launch(640, 1136));
    }
    const std::string log = testing::internal::GetCapturedStdout();
    ASSERT_FALSE(IntegratedServer::isRunning());
    const size_t wanted = IntegratedServer::limitWanted();
    EXPECT_NE(log.find("raise the limit (ulimit -n) to " + std::to_string(wanted) + " or more"), std::string::npos)
        << log;

    tick();  // the intro runs
    tap(160, 284);  // past the intro
    ASSERT_TRUE(tickUntil([] { return title() != nullptr && prompt() != Util::getText(9); }));
    EXPECT_EQ(prompt(), screen::formatNumber(Util::getText(Util::kTextServerNoDescriptors), static_cast<int>(wanted)));
    EXPECT_NE(prompt().find("ulimit -n"), std::string::npos) << prompt();
    EXPECT_NE(prompt(), Util::getText(10));
    EXPECT_TRUE(title()->isRegistering());
    EXPECT_EQ(Util::getUno(), 0);
}

INSTANTIATE_TEST_SUITE_P(Languages, IntegratedServerNoRoomTitleTest,
                         testing::Values(Util::kLangEnglish, Util::kLangJapanese),
                         [](const testing::TestParamInfo<int>& info) {
                             return info.param == Util::kLangEnglish ? "English" : "Japanese";
                         });

// The game program built beside the test programs.
std::filesystem::path gameProgram() {
    return std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "velloria";
}

// The game's own server cannot start: the system refuses the wake-up of one
// of its connection loops, as it does with no descriptor left under the
// limit. The game's log says so, naming the limit, and that the game goes on
// without its server; its headless run ends as usual.
TEST(IntegratedServerStartTest, AServerWhoseLoopTheSystemRefusesLeavesAGameThatEnds) {
    const std::filesystem::path dir = ge::test::makeTempDir("refused-server");
    std::vector<std::string> env;
    for (const std::string& variable : velloria::test::environmentRefusing("eventfd 1")) {
        if (variable.rfind("HOME=", 0) != 0 && variable.rfind("XDG_", 0) != 0) env.push_back(variable);
    }
    env.push_back("HOME=" + dir.string());
    for (const char* folder : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        env.push_back(std::string(folder) + "=" + (dir / folder).string());
    }
    const std::filesystem::path log = dir / "out.txt";
    const pid_t game = ge::test::spawnProgram(
        {gameProgram().string(), "--headless", "--seconds", "0.5", "--screenshot", (dir / "last.png").string()}, log,
        env);
    ASSERT_GT(game, 0);
    const int status = ge::test::waitForExit(game, std::chrono::seconds(240));
    const std::string out = ge::test::readWholeFile(log);
    EXPECT_EQ(status, 0) << out;
    EXPECT_NE(out.find("IntegratedServer: velloria-server: cannot start: its connection loops could not be made "
                       "(eventfd: Too many open files); the descriptor limit ("),
              std::string::npos)
        << out;
    EXPECT_NE(out.find("IntegratedServer: start: the server did not start; the game goes on without it"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("IntegratedServer: answering"), std::string::npos) << out;
    const size_t ending = out.find("velloria: ending after ");
    ASSERT_NE(ending, std::string::npos) << out;
    EXPECT_TRUE(std::isdigit(static_cast<unsigned char>(out[ending + 23])) && out[ending + 23] != '0') << out;
}

}  // namespace
}  // namespace game::test
