/*
 * Tests the coin wallet and the rows that coins buy or a stage result writes, through Util's
 * functions, by checking both the in-memory values and the stored rows read back with the
 * fixture's queryInt. A test resets the save with initUserData, registers a user where it needs
 * one, sets a coin count, runs a step and checks the outcome. Failure cases add a SQLite trigger
 * that aborts inserts into one table, so they can show that a step's other writes are undone.
 * Looped cases wipe and re-initialise first, so no case leans on the one before.
 */
#include "Util.h"
#include "game/GameDataFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <functional>
#include <string>

namespace game::test {
namespace {

// The wallet and the rows that coins buy: each step is written whole or not at all.
class WalletTest : public GameDataFixture {
  protected:
    void SetUp() override {
        GameDataFixture::SetUp();
        // No user is registered here; the tests that need one register it themselves, so the
        // no-user tests really run without one.
        Util::initUserData();
    }

    // The coin count is set after registering, so whatever registration itself stores as starting
    // coins does not matter to these tests.
    void registerWithCoins(int coins) {
        Util::registUser(5, "u", "");
        Util::setCoin(coins);
    }

    // Makes every insert into the table fail, as a full disk or a broken file would.
    void failInsertsInto(const std::string& table) {
        // RAISE(ABORT) in a BEFORE INSERT trigger makes every insert into that table fail with
        // 'refused'. The trigger name carries the table name, so triggers on different tables do
        // not clash.
        execUserDb("CREATE TRIGGER refuse_" + table + " BEFORE INSERT ON " + table +
                   " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }

    // The table name is joined into the SQL unquoted, so it must be one of the fixed table names
    // these tests pass.
    static int rows(const std::string& table) { return queryInt("SELECT count(*) FROM " + table); }
};

TEST_F(WalletTest, APurchaseTakesThePriceAndRecordsWhatItBought) {
    const struct {
        const char* what;
        int wallet;
        int price;
        bool bought;
    } cases[] = {
        {"stage, plenty", 1200, 500, true},  {"stage, exact", 500, 500, true},    {"stage, one short", 499, 500, false},
        {"chara, plenty", 400, 300, true},   {"chara, exact", 300, 300, true},    {"chara, one short", 299, 300, false},
        {"chara, empty wallet", 0, 300, false},
    };
    for (const auto& c : cases) {
        wipe();
        Util::initUserData();
        registerWithCoins(c.wallet);
        // The kind of purchase comes from the label's prefix: "stage ..." cases call buyStage(4,
        // price), and the rest call buyChara(6, 1, price).
        const bool stage = std::string(c.what).rfind("stage", 0) == 0;
        bool bought = stage ? Util::buyStage(4, c.price) : Util::buyChara(6, 1, c.price);
        EXPECT_EQ(bought, c.bought) << c.what;
        // For example, 1200 with price 500 leaves 700, and 499 with price 500 is refused, so 499
        // stays. Both coin getters must agree on the result.
        const int left = c.bought ? c.wallet - c.price : c.wallet;
        EXPECT_EQ(Util::getCoin(), left) << c.what;
        EXPECT_EQ(Util::getPlayCoin(), left) << c.what;
        EXPECT_EQ(stage ? Util::isStageOpen(4) : Util::hasChara(6, 1), c.bought) << c.what;
    }
}

TEST_F(WalletTest, NothingIsBoughtWithoutAUser) {
    // Even a price of 0 is refused when no user is registered.
    EXPECT_FALSE(Util::buyStage(2, 0));
    EXPECT_FALSE(Util::buyChara(2, 0, 0));
    EXPECT_FALSE(Util::isStageOpen(2));
    EXPECT_FALSE(Util::hasChara(2, 0));
}

TEST_F(WalletTest, AddedCoinsMustBeACountTheWalletCanHold) {
    const struct {
        int wallet;
        int coins;
        bool added;
    } cases[] = {
        {100, 50, true},           {100, 0, true},         {0, INT_MAX, true},        {100, -500, false},
        {100, -1, false},          {100, INT_MIN, false},  {INT_MAX - 10, 50, false}, {INT_MAX - 10, 10, true},
        {100, INT_MAX - 99, false},
    };
    registerWithCoins(0);
    for (const auto& c : cases) {
        Util::setCoin(c.wallet);
        EXPECT_EQ(Util::addCoins(c.coins), c.added) << c.wallet << " + " << c.coins;
        const int expected = c.added ? c.wallet + c.coins : c.wallet;
        EXPECT_EQ(Util::getCoin(), expected) << c.wallet << " + " << c.coins;
        // The "coin" setting must mirror the wallet, and it must be left unchanged when an
        // addition is refused.
        EXPECT_EQ(settings()->getIntegerForKey("coin", -1), expected) << c.wallet << " + " << c.coins;
    }
}

TEST_F(WalletTest, NoCoinsAreAddedWithoutAUser) {
    EXPECT_FALSE(Util::addCoins(50));
    EXPECT_FALSE(Util::creditGift(1, 50));
    EXPECT_EQ(Util::getCoin(), 0);
    // A default of -1 coming back shows that the "coin" setting was never written.
    EXPECT_EQ(settings()->getIntegerForKey("coin", -1), -1);
}

// A write that fails half-way through a step takes the step's other rows with it.
TEST_F(WalletTest, AStepWhoseLastWriteFailsLeavesNothingBehind) {
    auto nothing = [] {};
    auto registered = [] {
        Util::registUser(7, "u", "");
        Util::setCoin(800);
    };
    const struct {
        const char* step;
        const char* failingTable;
        std::function<void()> prepare;
        std::function<void()> run;
        // Each case registers or buys, while inserts into failingTable are refused, then checks
        // that the step's writes to other tables are gone as well.
        std::function<void()> check;
    } cases[] = {
        {"registration", "user_stage", nothing, [] { Util::registUser(7, "u", ""); },
         [] {
             // A registration whose stage insert fails leaves no user number, no status or
             // character rows and no coin setting.
             EXPECT_EQ(Util::getUno(), 0);
             EXPECT_EQ(rows("user_status"), 0);
             EXPECT_EQ(rows("user_chara"), 0);
             EXPECT_EQ(settings()->getIntegerForKey("coin", -1), -1);
         }},
        {"registration", "user_chara", nothing, [] { Util::registUser(7, "u", ""); },
         [] {
             EXPECT_EQ(rows("user_status"), 0);
             EXPECT_EQ(rows("user_stage"), 0);
         }},
        {"stage purchase", "user_stage", registered, [] { EXPECT_FALSE(Util::buyStage(3, 500)); },
         [] {
             EXPECT_EQ(Util::getCoin(), 800);
             EXPECT_EQ(Util::getPlayCoin(), 800);
             EXPECT_FALSE(Util::isStageOpen(3));
         }},
        {"character purchase", "user_chara", registered, [] { EXPECT_FALSE(Util::buyChara(4, 0, 300)); },
         [] {
             EXPECT_EQ(Util::getCoin(), 800);
             EXPECT_FALSE(Util::hasChara(4, 0));
         }},
        // A refused result leaves nothing stored; the run keeps it in memory.
        {"stage result", "user_stage", registered, [] { Util::recordStageResult(2, 100, 960, 3); },
         [] {
             // The stored coin count stays 800, and stage 3 is not stored, whichever table refuses
             // the insert. Yet getCoin reads 960 and stage 3 counts as open.
             EXPECT_EQ(queryInt("SELECT coin FROM user_status"), 800);
             EXPECT_EQ(rows("user_score"), 0);
             EXPECT_EQ(queryInt("SELECT count(*) FROM user_stage WHERE stage_no=3"), 0);
             EXPECT_EQ(Util::getCoin(), 960);
             EXPECT_EQ(Util::getHighScore(2), 100);
             EXPECT_TRUE(Util::isStageOpen(3));
         }},
        {"stage result", "user_score", registered, [] { Util::recordStageResult(2, 100, 960, 3); },
         [] {
             EXPECT_EQ(queryInt("SELECT coin FROM user_status"), 800);
             EXPECT_EQ(queryInt("SELECT count(*) FROM user_stage WHERE stage_no=3"), 0);
             EXPECT_EQ(Util::getCoin(), 960);
             EXPECT_TRUE(Util::isStageOpen(3));
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.step) + " failing on " + c.failingTable);
        // Each case is a run of its own: nothing is held from the one before.
        Util::beginRun();
        wipe();
        Util::initUserData();
        c.prepare();
        failInsertsInto(c.failingTable);
        c.run();
        c.check();
    }
}

TEST_F(WalletTest, AStageResultRecordsCoinsTheBetterScoreAndTheNextStageTogether) {
    registerWithCoins(100);
    // The third argument becomes the new coin count rather than being added to it: 100 becomes
    // 130.
    Util::recordStageResult(2, 40, 130, 3);
    EXPECT_EQ(Util::getCoin(), 130);
    EXPECT_EQ(Util::getPlayCoin(), 130);
    EXPECT_EQ(Util::getHighScore(2), 40);
    EXPECT_TRUE(Util::isStageOpen(3));

    // A worse score keeps the best one; no next stage opens nothing.
    Util::recordStageResult(2, 30, 90, 0);
    // 30 below the best score of 40 keeps 40 in the single user_score row of stage 2. The coin
    // count is still replaced, here with 90.
    EXPECT_EQ(Util::getCoin(), 90);
    EXPECT_EQ(Util::getHighScore(2), 40);
    EXPECT_EQ(rows("user_score"), 1);
    EXPECT_FALSE(Util::isStageOpen(4));
}

// An older build wrote a registration in five commits; a stop between them left a
// user without the starting rows, and registration never ran again.
TEST_F(WalletTest, AHalfWrittenRegistrationIsCompletedOnceAtStart) {
    const struct {
        const char* left;
        const char* sql;
        int coins;
    } cases[] = {
        {"user row", "INSERT INTO user_status (uno,uuid,name) VALUES(8,'u','')", 100},
        {"user row and upper character",
         "INSERT INTO user_status (uno,uuid,name) VALUES(8,'u','');"
         "INSERT INTO user_chara (file_no,is_upper) VALUES(1,1)",
         100},
        {"user row and both characters",
         "INSERT INTO user_status (uno,uuid,name) VALUES(8,'u','');"
         "INSERT INTO user_chara (file_no,is_upper) VALUES(1,1);"
         "INSERT INTO user_chara (file_no,is_upper) VALUES(1,0)",
         100},
        {"everything but the first stage",
         "INSERT INTO user_status (uno,uuid,name,coin) VALUES(8,'u','',100);"
         "INSERT INTO user_chara (file_no,is_upper) VALUES(1,1);"
         "INSERT INTO user_chara (file_no,is_upper) VALUES(1,0)",
         100},
        {"a played save without the first stage",
         "INSERT INTO user_status (uno,uuid,name,coin) VALUES(8,'u','',0);"
         "INSERT INTO user_chara (file_no,is_upper) VALUES(1,1)",
         0},
    };
    // Each case writes a partial save directly as SQL, then starts the game twice. Both starts
    // must show the same complete save: characters (1,1) and (1,0) and stage 1, with exactly 2 and
    // 1 rows, so completing adds no duplicates.
    for (const auto& c : cases) {
        wipe();
        Util::initUserData();
        execUserDb(c.sql);
        for (int start = 0; start < 2; ++start) {
            Util::initUserData();
            EXPECT_EQ(Util::getUno(), 8) << c.left;
            // Where the SQL stored no coin count the wallet reads 100, and a stored 0 stays 0.
            EXPECT_EQ(Util::getCoin(), c.coins) << c.left;
            EXPECT_TRUE(Util::hasChara(1, 1)) << c.left;
            EXPECT_TRUE(Util::hasChara(1, 0)) << c.left;
            EXPECT_TRUE(Util::isStageOpen(1)) << c.left;
            EXPECT_EQ(rows("user_chara"), 2) << c.left;
            EXPECT_EQ(rows("user_stage"), 1) << c.left;
        }
    }
}

// A save with extra rows and an empty wallet is complete: starting again keeps coin 0, 3 character
// rows and 2 stage rows.
TEST_F(WalletTest, ACompleteSaveIsLeftAsItIs) {
    Util::registUser(8, "u", "");
    Util::setCoin(0);
    Util::addStage(2);
    Util::addChara(3, 0);
    Util::initUserData();
    EXPECT_EQ(Util::getCoin(), 0);
    EXPECT_EQ(rows("user_chara"), 3);
    EXPECT_EQ(rows("user_stage"), 2);
}

}  // namespace
}  // namespace game::test
