#pragma once

#include "Util.h"
#include "platform/FileUtils.h"
#include "platform/UserDefault.h"
#include "support/FirstLaunch.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <cstdlib>
#include <ctime>
#include <string>

namespace game::test {

// A moment as the game server's clock writes it ("2026-01-31 23:59:59", UTC).
inline std::string gmtText(std::time_t when) {
    std::tm gmt{};
    gmtime_r(&when, &gmt);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &gmt);
    return text;
}

// Each test starts as a first launch of the game: no user database, no settings,
// the committed resources (with the real master database) as the bundle.
class GameDataFixture : public ::testing::Test {
  protected:
    void SetUp() override { firstRun.open(); }
    void TearDown() override { firstRun.close(); }

    static void wipe() { ge::test::FirstLaunch::wipeUserData(true); }

    static std::string userDbPath() { return ge::test::FirstLaunch::userDatabasePath(); }

    // Runs SQL on the user database directly, as another program would.
    static void execUserDb(const std::string& sql) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(userDbPath().c_str(), &db), SQLITE_OK);
        char* error = nullptr;
        EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
        sqlite3_free(error);
        sqlite3_close(db);
    }

    // The first integer column of the first row of a query on the user database, or -1.
    static int queryInt(const std::string& sql) {
        sqlite3* db = nullptr;
        int value = -1;
        if (sqlite3_open(userDbPath().c_str(), &db) == SQLITE_OK) {
            sqlite3_stmt* stmt = nullptr;
            if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) == SQLITE_OK &&
                sqlite3_step(stmt) == SQLITE_ROW) {
                value = sqlite3_column_int(stmt, 0);
            }
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return value;
    }

    static ge::UserDefault* settings() { return ge::UserDefault::getInstance(); }

    ge::test::FirstLaunch firstRun;
};

}  // namespace game::test
