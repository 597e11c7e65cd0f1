#include "server/Program.h"
#include "server/RefusedCall.h"
#include "server/ServerFixture.h"
#include "support/VirtualDisplay.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace velloria::test {
namespace {

std::string uuidFor(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-1111-4000-8000-%012X", n, n);
    return text;
}

// The port in the program's first line, "velloria-server: listening on http://HOST:PORT ...",
// where HOST is `host`.
int listeningPort(Program& program, const std::string& host = "127.0.0.1") {
    const std::string line = program.readLine();
    const Listening listening = listeningOn(line);
    if (listening.port == 0 || listening.host != host) {
        ADD_FAILURE() << "no listening line for " << host << ": " << line << program.err();
        return 0;
    }
    return listening.port;
}

using ServerProgramTest = BackendTest;

TEST_P(ServerProgramTest, TheGiftCommandChecksItsArgumentsAndHandsOut) {
    int64_t first = database->registerUser(uuidFor(1));
    int64_t second = database->registerUser(uuidFor(2));
    const std::string db = store->address();
    const struct {
        std::vector<std::string> args;
        int status;
    } refused[] = {
        {{"gift", "--database", db, "--title", "t", "--message", "m", "--all"}, 2},
        {{"gift", "--database", db, "--coins", "0", "--title", "t", "--message", "m", "--all"}, 2},
        {{"gift", "--database", db, "--coins", "-5", "--title", "t", "--message", "m", "--all"}, 2},
        {{"gift", "--database", db, "--coins", "5x", "--title", "t", "--message", "m", "--all"}, 2},
        {{"gift", "--database", db, "--coins", "2147483648", "--title", "t", "--message", "m", "--all"}, 2},
        {{"gift", "--database", db, "--coins", "5", "--title", "", "--message", "m", "--all"}, 2},
        {{"gift", "--database", db, "--coins", "5", "--title", "two\nlines", "--message", "m", "--all"}, 2},
        {{"gift", "--database", db, "--coins", "5", "--title", "t", "--message", "bell\a", "--all"}, 2},
        {{"gift", "--database", db, "--coins", "5", "--title", "bad \xff utf-8", "--message", "m", "--all"}, 2},
        {{"gift", "--database", db, "--coins", "5", "--title", std::string(201, 't'), "--message", "m", "--all"}, 2},
        {{"gift", "--database", db, "--coins", "5", "--title", "t", "--message", "m"}, 2},
        {{"gift", "--database", db, "--coins", "5", "--title", "t", "--message", "m", "--all", "--user", "1"}, 2},
        {{"gift", "--database", db, "--coins", "5", "--title", "t", "--message", "m", "--user", "x"}, 2},
        {{"gift", "--database", db, "--coins", "5", "--title", "t", "--message", "m", "--all", "--colour", "red"}, 2},
        {{"gift", "--database", db, "--coins", "5", "--title", "t", "--message", "m", "--user", "99"}, 1},
    };
    for (const auto& c : refused) {
        Outcome outcome = run(c.args);
        EXPECT_EQ(outcome.status, c.status) << outcome.err;
        EXPECT_NE(outcome.err, "");
    }
    EXPECT_FALSE(database->oldestPendingGift(first).has_value());
    EXPECT_FALSE(database->oldestPendingGift(second).has_value());

    Outcome one = run({"gift", "--database", db, "--coins", "30", "--title", "ごめんなさい", "--message",
                       "Line one\nline two", "--user", std::to_string(second)});
    EXPECT_EQ(one.status, 0) << one.err;
    EXPECT_FALSE(database->oldestPendingGift(first).has_value());
    std::optional<Gift> gift = database->oldestPendingGift(second);
    ASSERT_TRUE(gift.has_value());
    EXPECT_EQ(gift->title, "ごめんなさい");
    EXPECT_EQ(gift->message, "Line one\nline two");
    EXPECT_EQ(gift->coins, 30);

    Outcome all = run({"gift", "--database", db, "--coins", "50", "--title", "Sorry", "--message", "m", "--all"});
    EXPECT_EQ(all.status, 0) << all.err;
    EXPECT_NE(all.out.find("2 users"), std::string::npos) << all.out;
    ASSERT_TRUE(database->oldestPendingGift(first).has_value());
    EXPECT_EQ(database->oldestPendingGift(first)->coins, 50);
    // A gift for everyone is for the users registered when it is given.
    int64_t later = database->registerUser(uuidFor(3));
    EXPECT_FALSE(database->oldestPendingGift(later).has_value());
}

TEST_P(ServerProgramTest, TheOperatorCommandsReachARunningServer) {
    startServer();
    const std::string db = store->address();
    EXPECT_EQ(post("/api/create_user.php", "uuid=" + uuidFor(1)).body, "1");
    const std::string user = "uno=1&uuid=" + uuidFor(1);
    EXPECT_EQ(post("/api/getowabi.php", user).body, "[]");

    Outcome gift = run({"gift", "--database", db, "--coins", "50", "--title", "T", "--message", "M", "--all"});
    ASSERT_EQ(gift.status, 0) << gift.err;
    EXPECT_NE(post("/api/getowabi.php", user).body.find("\"addpoint\":\"50\""), std::string::npos);

    ASSERT_EQ(run({"maintenance", "on", "--database", db}).status, 0);
    EXPECT_EQ(post("/api/create_user.php", "uuid=" + uuidFor(2)).body, "-999");
    EXPECT_EQ(post("/api/getowabi.php", user).body, "-999");
    ASSERT_EQ(run({"maintenance", "off", "--database", db}).status, 0);
    EXPECT_EQ(post("/api/create_user.php", "uuid=" + uuidFor(2)).body, "2");
    EXPECT_EQ(run({"maintenance", "maybe", "--database", db}).status, 2);
}

TEST_P(ServerProgramTest, TheDedicatedServerAnswersUntilItIsStopped) {
    Program program({"serve", "--database", store->address(), "--port", "0"});
    ASSERT_TRUE(program.started());
    int served = listeningPort(program);
    ASSERT_GT(served, 0);
    EXPECT_EQ(test::post(served, "/api/create_user.php", "uuid=" + uuidFor(9)).body, "1");
    EXPECT_EQ(program.signalAndWait(SIGTERM), 0) << program.err();
    EXPECT_EQ(database->findUser(uuidFor(9)), 1);

    EXPECT_EQ(run({"--port", "65536", "--database", store->address()}).status, 2);
    EXPECT_EQ(run({"serve", "--database", store->address(), "--speed", "fast"}).status, 2);
    EXPECT_EQ(run({"serve", "--database", store->address(), "--per-client", "-1"}).status, 2);
    EXPECT_EQ(run({"serve", "--database", store->address(), "--per-address", "-1"}).status, 2);
    EXPECT_EQ(run({"serve", "--database", store->address(), "--per-client", "2", "--per-address", "2"}).status, 2);
}

// The cap per client, under its name and under its older one: a client
// holding one connection gets 503 for a second, another client does not.
TEST_P(ServerProgramTest, TheCapPerClientIsSetByItsNameAndByItsOlderOne) {
    const std::string request = "GET /api/gettime.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    for (const char* option : {"--per-client", "--per-address"}) {
        SCOPED_TRACE(option);
        Program program({"serve", "--database", store->address(), "--port", "0", option, "1"});
        ASSERT_TRUE(program.started());
        int served = listeningPort(program);
        ASSERT_GT(served, 0);
        int held = connectFrom(served, "127.0.0.2");
        ASSERT_GE(held, 0);
        std::string received;
        const std::string keptAlive = "GET /api/gettime.php HTTP/1.1\r\nHost: x\r\n\r\n";
        ASSERT_EQ(send(held, keptAlive.data(), keptAlive.size(), MSG_NOSIGNAL), static_cast<ssize_t>(keptAlive.size()));
        EXPECT_EQ(readReply(held, received).status, 200);
        EXPECT_EQ(sendRaw(served, request, "127.0.0.2").status, 503);
        EXPECT_EQ(sendRaw(served, request, "127.0.0.3").status, 200);
        close(held);
        EXPECT_EQ(program.signalAndWait(SIGTERM), 0) << program.err();
    }
}

// The log names the address the server listens on, the one --listen gave.
TEST_P(ServerProgramTest, TheLogNamesTheAddressListenedOn) {
    const struct {
        std::vector<std::string> listen;
        const char* logged;
    } cases[] = {
        {{}, "127.0.0.1"},
        {{"--listen", "127.0.0.1"}, "127.0.0.1"},
        {{"--listen", "0.0.0.0"}, "0.0.0.0"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args{"serve", "--database", store->address(), "--port", "0"};
        args.insert(args.end(), c.listen.begin(), c.listen.end());
        Program program(args);
        ASSERT_TRUE(program.started());
        int served = listeningPort(program, c.logged);
        ASSERT_GT(served, 0) << c.logged;
        EXPECT_EQ(test::get(served, "/api/gettime.php").status, 200) << c.logged;
        EXPECT_EQ(program.signalAndWait(SIGTERM), 0) << program.err();
    }
}

// A start, and the operator's commands, on a database whose tables exist print
// their own message and nothing from the database about the tables.
TEST_P(ServerProgramTest, StartsAndCommandsOnAnExistingDatabasePrintNoNotices) {
    const std::string db = store->address();
    database->registerUser(uuidFor(1));
    Program program({"serve", "--database", db, "--port", "0"});
    ASSERT_TRUE(program.started());
    ASSERT_GT(listeningPort(program), 0);
    EXPECT_EQ(program.signalAndWait(SIGTERM), 0);
    EXPECT_EQ(program.err(), "");
    const std::vector<std::string> commands[] = {
        {"maintenance", "on", "--database", db},
        {"maintenance", "off", "--database", db},
        {"gift", "--database", db, "--coins", "5", "--title", "t", "--message", "m", "--all"},
    };
    for (const auto& command : commands) {
        Outcome outcome = run(command);
        EXPECT_EQ(outcome.status, 0) << command[0] << ": " << outcome.err;
        EXPECT_EQ(outcome.err, "") << command[0];
        EXPECT_EQ(outcome.out.find("NOTICE"), std::string::npos) << command[0] << ": " << outcome.out;
    }
}

// The server process is killed outright while clients register and acknowledge
// gifts; everything it answered before is in the database afterwards.
TEST_P(ServerProgramTest, AKilledServerLosesNothingItAcknowledged) {
    constexpr int kUsers = 64;
    std::vector<int64_t> users;
    for (int i = 0; i < kUsers; ++i) users.push_back(database->registerUser(uuidFor(100000 + i)));
    ASSERT_EQ(database->addGift({"a", "m", 1, 0}), kUsers);
    ASSERT_EQ(database->addGift({"b", "m", 2, 0}), kUsers);
    std::optional<Gift> firstGift = database->oldestPendingGift(users[0]);
    ASSERT_TRUE(firstGift.has_value());
    const int64_t gifts[] = {firstGift->number, firstGift->number + 1};

    Program program({"serve", "--database", store->address(), "--port", "0"});
    ASSERT_TRUE(program.started());
    int served = listeningPort(program);
    ASSERT_GT(served, 0);

    constexpr int kThreads = 16;
    std::mutex mutex;
    std::vector<std::pair<std::string, std::string>> registered;  // uuid, number
    std::vector<std::pair<int64_t, int64_t>> received;            // user, gift
    std::atomic<int> acknowledged{0};
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            httplib::Client http = client(served);
            http.set_keep_alive(true);
            for (int i = 0; i < 4000 && !stop; ++i) {
                if (i % 2 == 0) {
                    std::string uuid = uuidFor(t * 10000 + i);
                    auto result = http.Post("/api/create_user.php", "uuid=" + uuid, "application/x-www-form-urlencoded");
                    if (!result) break;
                    if (result->status != 200) continue;
                    std::lock_guard<std::mutex> lock(mutex);
                    registered.emplace_back(uuid, result->body);
                } else {
                    int k = (t * 7 + i) % kUsers;
                    int64_t user = users[static_cast<size_t>(k)];
                    int64_t gift = gifts[(i / 2) % 2];
                    auto result = http.Post("/api/retowabi.php",
                                            "uno=" + std::to_string(user) + "&ono=" + std::to_string(gift) +
                                                "&uuid=" + uuidFor(100000 + k),
                                            "application/x-www-form-urlencoded");
                    if (!result) break;
                    if (result->status != 200) continue;
                    std::lock_guard<std::mutex> lock(mutex);
                    received.emplace_back(user, gift);
                }
                ++acknowledged;
            }
        });
    }
    // Kill once plenty has been acknowledged, while the clients keep writing.
    for (int i = 0; i < 1200 && acknowledged < 400; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(program.signalAndWait(SIGKILL), 128 + SIGKILL);
    stop = true;
    for (auto& thread : threads) thread.join();
    ASSERT_GE(acknowledged.load(), 400);
    EXPECT_FALSE(received.empty());

    std::unique_ptr<Database> reopened = store->open();
    for (const auto& [uuid, number] : registered) {
        EXPECT_EQ(std::to_string(reopened->findUser(uuid).value_or(-1)), number) << uuid;
    }
    for (const auto& [user, gift] : received) EXPECT_TRUE(reopened->isGiftReceived(user, gift)) << user << "/" << gift;
}

// Keep-alive clients from many addresses, more than the program's descriptor
// limit allows, each asking for the clock every second: a client elsewhere is
// still answered, every time, as idle connections are closed to make room for
// it, and the log says that the budget is full and how room was made.
TEST_P(ServerProgramTest, AtTheDescriptorLimitIdleConnectionsMakeRoomForOthersAndTheLogSaysSo) {
    allowManyConnections();
    constexpr int kDescriptorLimit = 400;
    Program program({"serve", "--database", store->address(), "--port", "0"}, kDescriptorLimit);
    ASSERT_TRUE(program.started());
    const int served = listeningPort(program);
    ASSERT_GT(served, 0);
    {
        // 512 connections, 64 from each address (the cap).
        KeepAliveClients keptAlive(served, numbered("127.0.5.%d", 8), 64, std::chrono::seconds(1));
        for (int i = 0; i < 6000 && !keptAlive.allStarted(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_TRUE(keptAlive.allStarted());
        for (int i = 0; i < 5; ++i) {
            httplib::Client http("127.0.0.1", served);
            http.set_connection_timeout(30);
            http.set_read_timeout(30);
            Reply reply = toReply(http.Get("/api/gettime.php"));
            ASSERT_EQ(reply.status, 200) << "request " << i << " of a client elsewhere was not answered";
        }
        EXPECT_GT(keptAlive.answered(), 0);
    }
    EXPECT_EQ(program.signalAndWait(SIGTERM), 0);
    EXPECT_NE(program.err().find("new connections fill the connection budget of "), std::string::npos) << program.err();
}

INSTANTIATE_TEST_SUITE_P(Databases, ServerProgramTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

// How far a SQLite database's gift for every user stands ("<gift> <last user
// given it> <last user to get it>"), empty when none is under way.
std::string handOut(sqlite3* db) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT value FROM settings WHERE name = 'gift_to_all'", -1, &statement, nullptr);
    std::string value;
    if (sqlite3_step(statement) == SQLITE_ROW) value = reinterpret_cast<const char*>(sqlite3_column_text(statement, 0));
    sqlite3_finalize(statement);
    return value;
}

int64_t count(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* statement = nullptr;
    sqlite3_prepare_v2(db, sql.c_str(), -1, &statement, nullptr);
    const int64_t n = sqlite3_step(statement) == SQLITE_ROW ? sqlite3_column_int64(statement, 0) : -1;
    sqlite3_finalize(statement);
    return n;
}

// Registers `count` users straight into a SQLite database, in one
// transaction; whether it committed.
bool addUsers(sqlite3* db, int count) {
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db, "INSERT INTO users(uuid) VALUES(?)", -1, &insert, nullptr);
    for (int i = 0; i < count; ++i) {
        const std::string uuid = uuidFor(i);
        sqlite3_bind_text(insert, 1, uuid.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_step(insert);
        sqlite3_reset(insert);
    }
    sqlite3_finalize(insert);
    return sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
}

// A gift for every user of a SQLite database goes out in steps that each
// commit: the server's registrations are answered while it stands part way,
// and cut short (the command killed), it is taken up where it stood when
// given again, so that every user has it once; another gift for every user
// is refused until then.
TEST(ServerGiftTest, AGiftForEveryUserCutShortIsTakenUpWhereItStood) {
    constexpr int kUsers = 120000;
    const std::string path = (ge::test::makeTempDir("server-gift") / "server.db").string();
    std::unique_ptr<Database> database = openDatabase(path, 2);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 30000);
    ASSERT_TRUE(addUsers(db, kUsers));
    const std::vector<std::string> sorry = {"gift", "--database", path, "--coins", "5", "--title", "Sorry",
                                            "--message", "m", "--all"};
    {
        Program giving(sorry);
        ASSERT_TRUE(giving.started());
        // Until the first steps have committed, and not the last.
        std::string stand;
        for (int i = 0; i < 60000; ++i) {
            stand = handOut(db);
            if (!stand.empty() && stand.find(" 0 ") == std::string::npos) break;
            // Handed out whole at once: it was never part way.
            if (i % 100 == 99 && count(db, "SELECT count(*) FROM user_gifts") == kUsers) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_NE(stand, "") << "the gift was never seen part way";
        const int64_t registered = database->registerUser(uuidFor(kUsers));
        const std::string after = handOut(db);
        EXPECT_EQ(giving.signalAndWait(SIGKILL), 128 + SIGKILL);
        EXPECT_EQ(registered, kUsers + 1);
        EXPECT_NE(after, "") << "the registration waited for the whole gift";
    }
    const int64_t given = count(db, "SELECT count(*) FROM user_gifts");
    EXPECT_GT(given, 0);
    EXPECT_LT(given, kUsers);

    const Outcome other =
        run({"gift", "--database", path, "--coins", "9", "--title", "Other", "--message", "m", "--all"});
    EXPECT_EQ(other.status, 1);
    // It names the gift whole, how far it went, and both ways on.
    for (const char* told : {"(\"Sorry\", \"m\", 5 coins)", "not handed out whole", "of 120000",
                             "Give it again with the same", "DELETE FROM settings WHERE name = 'gift_to_all'"}) {
        EXPECT_NE(other.err.find(told), std::string::npos) << told << " in " << other.err;
    }

    const Outcome again = run(sorry);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("handed to 120000 users"), std::string::npos) << again.out;
    EXPECT_EQ(count(db, "SELECT count(*) FROM gifts"), 1);
    EXPECT_EQ(count(db, "SELECT count(*) FROM user_gifts"), kUsers);
    EXPECT_EQ(count(db, "SELECT count(DISTINCT uno) FROM user_gifts WHERE uno <= 120000"), kUsers);
    EXPECT_EQ(handOut(db), "");
    EXPECT_EQ(run({"gift", "--database", path, "--coins", "9", "--title", "Other", "--message", "m", "--all"}).status,
              0);
    sqlite3_close(db);
}

// A gift for every user ended where it stood, its record removed while the
// command hands it out (the README's DELETE), is not reported as handed out
// whole: the command says that it was ended short, by whom and how many users
// have it, and fails. A trigger runs that DELETE as the first step commits, so
// that the hand-out ends part way however loaded the machine is. Given again,
// the same command makes a new gift and hands it to every user.
TEST(ServerGiftTest, AGiftForEveryUserEndedByRemovingItsRecordSaysSoAndFails) {
    constexpr int kUsers = 25000;  // three steps
    const std::string path = (ge::test::makeTempDir("server-gift") / "server.db").string();
    openDatabase(path, 1);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 30000);
    ASSERT_TRUE(addUsers(db, kUsers));
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TRIGGER end_the_gift AFTER UPDATE ON settings WHEN new.name = 'gift_to_all'"
                           " BEGIN DELETE FROM settings WHERE name = 'gift_to_all'; END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    const std::vector<std::string> sorry = {"gift",    "--database", path,        "--coins", "3",
                                            "--title", "Sorry",      "--message", "m",       "--all"};
    const Outcome ended = run(sorry);
    EXPECT_EQ(ended.status, 1) << ended.out;
    EXPECT_EQ(ended.out.find("handed to"), std::string::npos) << ended.out;
    for (const std::string& told : {std::string("(\"Sorry\", \"m\", 3 coins) for every user was ended short"),
                                   std::string("10000 of the 25000 users registered when it began have it"),
                                   "Its record in " + path + " was removed",
                                   std::string("DELETE FROM settings WHERE name = 'gift_to_all'")}) {
        EXPECT_NE(ended.err.find(told), std::string::npos) << told << " in " << ended.err;
    }
    EXPECT_EQ(count(db, "SELECT count(*) FROM user_gifts"), 10000);
    EXPECT_EQ(handOut(db), "");

    ASSERT_EQ(sqlite3_exec(db, "DROP TRIGGER end_the_gift", nullptr, nullptr, nullptr), SQLITE_OK);
    const Outcome again = run(sorry);
    EXPECT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("handed to 25000 users"), std::string::npos) << again.out;
    EXPECT_EQ(count(db, "SELECT count(*) FROM gifts"), 2);
    EXPECT_EQ(count(db, "SELECT count(*) FROM user_gifts"), 10000 + kUsers);
    sqlite3_close(db);
}

// Two commands handing out the same gift for every user at once: the one that
// comes second goes on with the hand-out of the first, the two taking its
// steps in turn, and both end with every user holding the gift once.
TEST(ServerGiftTest, TwoCommandsHandingOutTheSameGiftAtOnceTakeItsStepsInTurn) {
    constexpr int kUsers = 300000;
    const std::string path = (ge::test::makeTempDir("server-gift") / "server.db").string();
    openDatabase(path, 1);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    sqlite3_busy_timeout(db, 30000);
    ASSERT_TRUE(addUsers(db, kUsers));
    const std::vector<std::string> sorry = {"gift",    "--database", path,        "--coins", "5",
                                            "--title", "Sorry",      "--message", "m",       "--all"};
    Program first(sorry);
    ASSERT_TRUE(first.started());
    // The second comes once the first stands part way.
    for (int i = 0; i < 60000 && handOut(db).empty(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    Program second(sorry);
    ASSERT_TRUE(second.started());
    const int firstStatus = first.wait();
    const int secondStatus = second.wait();
    EXPECT_EQ(firstStatus, 0) << first.err();
    EXPECT_EQ(secondStatus, 0) << second.err();
    // Where the first had ended before the second began, the second made a
    // gift of its own, as a gift given again once handed out does.
    const int64_t gifts = count(db, "SELECT count(*) FROM gifts");
    EXPECT_EQ(count(db, "SELECT count(*) FROM user_gifts"), gifts * kUsers);
    EXPECT_EQ(count(db, "SELECT count(DISTINCT uno) FROM user_gifts"), kUsers);
    EXPECT_EQ(handOut(db), "");
    for (const Program* command : {&first, &second}) {
        EXPECT_NE(command->out().find("handed to 300000 users"), std::string::npos) << command->out();
    }
    sqlite3_close(db);
}

// The server program when the system refuses one of the calls a loop of its
// gate is made with, as it does with no descriptor left under the limit: the
// loop's epoll set, the wake-up that a stop writes to, or their watch in the
// set. The program says why and exits at once, naming the descriptor limit
// and what raises it where that is the cause, and never says that it
// listens. A call that never comes (a second loop on a machine that runs
// one) leaves a server that listens and stops on SIGTERM.
TEST(ServerProgramStartTest, ALoopTheSystemRefusesEndsTheStartWithItsReason) {
    const std::string shortOfDescriptors = "; the descriptor limit (";
    const struct {
        const char* refused;
        std::string said;  // after "cannot start: its connection loops could not be made "
        bool comes;        // whatever the number of loops
    } cases[] = {
        {"epoll_create1 1", "(epoll_create1: Too many open files)" + shortOfDescriptors, true},
        {"eventfd 1", "(eventfd: Too many open files)" + shortOfDescriptors, true},
        {"epoll_ctl 1", "(epoll_ctl: No space left on device)", true},
        {"epoll_ctl 2", "(epoll_ctl: No space left on device)", true},
        {"eventfd 2", "(eventfd: Too many open files)" + shortOfDescriptors, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.refused);
        const std::filesystem::path dir = ge::test::makeTempDir("refused-loop");
        const std::filesystem::path log = dir / "out.txt";
        const pid_t server = ge::test::spawnProgram(
            {serverProgram(), "serve", "--database", (dir / "server.db").string(), "--port", "0"}, log,
            environmentRefusing(c.refused));
        ASSERT_GT(server, 0);
        // Until it listens or ends, within a generous bound.
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 6000 && !ended; ++i) {
            ended = waitpid(server, &status, WNOHANG) == server;
            if (!ended && ge::test::readWholeFile(log).find("listening on") != std::string::npos) break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!ended) {
            EXPECT_FALSE(c.comes) << "it listens: " << ge::test::readWholeFile(log);
            kill(server, SIGTERM);
            EXPECT_EQ(ge::test::waitForExit(server, std::chrono::seconds(60)), 0)
                << "no end on SIGTERM: " << ge::test::readWholeFile(log);
            continue;
        }
        const std::string out = ge::test::readWholeFile(log);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status << ": " << out;
        EXPECT_NE(out.find("velloria-server: cannot start: its connection loops could not be made " + c.said),
                  std::string::npos)
            << out;
        EXPECT_EQ(out.find("listening"), std::string::npos) << out;
        if (c.said.find(shortOfDescriptors) != std::string::npos) {
            EXPECT_NE(out.find(") leaves the server too few descriptors: raise it (ulimit -n) and start it again"),
                      std::string::npos)
                << out;
        }
    }
}

}  // namespace
}  // namespace velloria::test
