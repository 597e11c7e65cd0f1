// A database that answers but is busy: another session holds a lock the
// server's statements wait for, or a write its start would once have waited
// for. What the server gives up waiting for ends on the database too, and its
// start and the operator's commands do not fail for it.
#include "server/Program.h"
#include "server/ServerFixture.h"

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <thread>
#include <vector>

namespace velloria::test {
namespace {

// A session of the test's own on the test cluster.
class Session {
  public:
    explicit Session(const std::string& address) : _connection(PQconnectdb(address.c_str())) {}
    ~Session() { PQfinish(_connection); }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return PQstatus(_connection) == CONNECTION_OK; }
    // Runs `sql`; whether it succeeded.
    bool exec(const std::string& sql) {
        PGresult* result = PQexec(_connection, sql.c_str());
        const ExecStatusType status = PQresultStatus(result);
        PQclear(result);
        return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
    }
    // The rows of `sql`, each its first column.
    std::vector<std::string> column(const std::string& sql) {
        std::vector<std::string> values;
        PGresult* result = PQexec(_connection, sql.c_str());
        for (int row = 0; row < PQntuples(result); ++row) values.emplace_back(PQgetvalue(result, row, 0));
        PQclear(result);
        return values;
    }

  private:
    PGconn* _connection;
};

// The address with an application name of its own, by which the server's
// backends are told apart from every other session on the cluster.
std::string named(const std::string& address, const std::string& name) {
    return address + (address.find('?') == std::string::npos ? "?" : "&") + "application_name=" + name;
}

std::string uniqueName(const char* what) {
    static int counter = 0;
    return std::string(what) + "_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
}

std::string countOf(const std::string& name) {
    return "SELECT count(*) FROM pg_stat_activity WHERE application_name = '" + name + "'";
}

bool skipWithoutCluster() {
    return postgresAddress().empty();
}

// An outside session holds a lock on the users' table while players from many
// addresses register, round after round, each waiting for the database until
// its deadline: the server's backends never pass what it may hold (its
// connections, and as many attempts to make one), and once it has stopped,
// none of them is left, while the lock is still held.
TEST(DatabaseBusyTest, StatementsGivenUpAtTheirDeadlineEndOnTheDatabaseAndLeaveNoBackendBehind) {
    if (skipWithoutCluster())
        GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    constexpr size_t kConnections = 4;
    constexpr int kWriters = 40;
    Store store(Backend::Postgres);
    const std::string name = uniqueName("busy");
    std::unique_ptr<Database> database = openDatabase(named(store.address(), name), kConnections);
    auto server = std::make_unique<Server>(*database);
    ASSERT_TRUE(server->start());
    const int port = server->port();
    ASSERT_EQ(sendRaw(port, registrationRequest(0), "127.0.0.2").status, 200);

    Session locker(store.address());
    ASSERT_TRUE(locker.ok());
    ASSERT_TRUE(locker.exec("BEGIN"));
    ASSERT_TRUE(locker.exec("LOCK TABLE users IN ACCESS EXCLUSIVE MODE"));

    std::atomic<bool> done{false};
    std::atomic<size_t> most{0};
    std::thread counting([&] {
        Session counter(postgresAddress());
        while (!done) {
            const std::vector<std::string> now = counter.column(countOf(name));
            if (!now.empty()) {
                const size_t backends = std::stoul(now[0]);
                size_t seen = most.load();
                while (backends > seen && !most.compare_exchange_weak(seen, backends)) {
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    std::atomic<bool> writing{true};
    std::mutex mutex;
    std::map<int, int> statuses;
    std::vector<std::thread> writers;
    for (int i = 1; i <= kWriters; ++i) {
        writers.emplace_back([&, i] {
            const std::string from = "127.0.1." + std::to_string(i);
            for (int round = 0; writing; ++round) {
                const RawReply reply = sendRaw(port, registrationRequest(i * 100 + round), from.c_str());
                std::lock_guard<std::mutex> lock(mutex);
                ++statuses[reply.status];
            }
        });
    }
    // Three rounds of deadlines, each given-up statement's connection wanted
    // again by the next round.
    std::this_thread::sleep_for(std::chrono::seconds(12));
    writing = false;
    server->stop();
    for (std::thread& writer : writers) writer.join();
    server.reset();
    database.reset();

    // What the server held goes, with the lock still held.
    Session counter(postgresAddress());
    bool gone = false;
    for (int i = 0; i < 300 && !gone; ++i) {
        const std::vector<std::string> now = counter.column(countOf(name));
        gone = !now.empty() && now[0] == "0";
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    done = true;
    counting.join();
    locker.exec("ROLLBACK");
    EXPECT_LE(most.load(), 2 * kConnections) << "backends beyond the server's connections and attempts";
    EXPECT_TRUE(gone) << "the server's backends stayed after its stop";
    EXPECT_EQ(statuses.count(500), 0u) << "a registration met a failure of the database";
    EXPECT_GT(statuses[503], kWriters);
}

// A request whose deadline passed while it waited for a worker sends nothing,
// and the connection it found stays the pool's: the next request is answered
// on the same backend.
TEST(DatabaseBusyTest, ARequestPastItsDeadlineSendsNothingAndKeepsItsConnection) {
    if (skipWithoutCluster())
        GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    Store store(Backend::Postgres);
    const std::string name = uniqueName("late");
    std::unique_ptr<Database> database = openDatabase(named(store.address(), name), 1);
    const auto soon = [] { return DatabaseDeadline::Clock::now() + std::chrono::seconds(30); };
    {
        DatabaseDeadline deadline(soon());
        ASSERT_EQ(database->registerUser("0A1B2C3D-4E5F-6789-ABCD-000000000001"), 1);
    }
    Session counter(postgresAddress());
    const std::string backend =
        "SELECT pid::text || ' ' || query FROM pg_stat_activity WHERE application_name = '" + name + "'";
    const std::vector<std::string> before = counter.column(backend);
    ASSERT_EQ(before.size(), 1u);
    {
        DatabaseDeadline deadline(DatabaseDeadline::Clock::now() - std::chrono::milliseconds(1));
        EXPECT_THROW(database->findUser("0A1B2C3D-4E5F-6789-ABCD-000000000001"), DatabaseUnavailable);
    }
    EXPECT_EQ(counter.column(backend), before) << "a statement was sent past its deadline";
    {
        DatabaseDeadline deadline(soon());
        EXPECT_EQ(database->findUser("0A1B2C3D-4E5F-6789-ABCD-000000000001"), std::optional<int64_t>(1));
    }
    const std::vector<std::string> after = counter.column(backend);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].substr(0, after[0].find(' ')), before[0].substr(0, before[0].find(' ')))
        << "the connection was closed";
}

// Work given up at its deadline inside its transaction (a gift waiting for a
// lock on the gifts' table) is rolled back on its connection before the
// connection's next work: nothing of it is committed once the lock goes, and
// the connection is not left in the transaction.
TEST(DatabaseBusyTest, WorkGivenUpInsideItsTransactionIsRolledBackBeforeTheConnectionsNextWork) {
    if (skipWithoutCluster()) GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    Store store(Backend::Postgres);
    const std::string name = uniqueName("rollback");
    std::unique_ptr<Database> database = openDatabase(named(store.address(), name), 1);
    const auto soon = [] { return DatabaseDeadline::Clock::now() + std::chrono::seconds(30); };
    const std::string uuid = "0A1B2C3D-4E5F-6789-ABCD-000000000001";
    int64_t uno = 0;
    {
        DatabaseDeadline deadline(soon());
        uno = database->registerUser(uuid);
    }
    Session locker(store.address());
    ASSERT_TRUE(locker.exec("BEGIN"));
    ASSERT_TRUE(locker.exec("LOCK TABLE gifts IN ACCESS EXCLUSIVE MODE"));
    {
        DatabaseDeadline deadline(DatabaseDeadline::Clock::now() + std::chrono::milliseconds(300));
        EXPECT_THROW(database->addGift(NewGift{"Sorry", "m", 5, uno}), DatabaseUnavailable);
    }
    locker.exec("ROLLBACK");
    {
        DatabaseDeadline deadline(soon());
        EXPECT_EQ(database->findUser(uuid), std::optional<int64_t>(uno));
    }
    Session counter(postgresAddress());
    EXPECT_EQ(counter.column("SELECT state FROM pg_stat_activity WHERE application_name = '" + name + "'"),
              std::vector<std::string>{"idle"});
    EXPECT_EQ(locker.column("SELECT count(*) FROM gifts"), std::vector<std::string>{"0"});
}

// Another session writes the gifts' table and keeps its transaction open (as
// a long gift for every player, or a VACUUM, holds it): a server starts on the
// database at once, and the operator's maintenance switch is set, at once
// (PostgreSQL) or once the write ends (SQLite, one writer at a time).
class DatabaseBusyStartTest : public testing::TestWithParam<Backend> {};

TEST_P(DatabaseBusyStartTest, AServerStartsAndMaintenanceIsSetBesideAnOpenWriteOfGifts) {
    const bool postgres = GetParam() == Backend::Postgres;
    if (postgres && skipWithoutCluster()) {
        GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    }
    Store store(GetParam());
    {
        std::unique_ptr<Database> database = store.open(1);
        const int64_t uno = database->registerUser("0A1B2C3D-4E5F-6789-ABCD-000000000001");
        ASSERT_EQ(database->addGift(NewGift{"Sorry", "m", 5, uno}), 1);
    }
    const char* const write = "UPDATE user_gifts SET received_at = NULL";
    std::unique_ptr<Session> session;
    sqlite3* file = nullptr;
    if (postgres) {
        session = std::make_unique<Session>(store.address());
        ASSERT_TRUE(session->exec("BEGIN"));
        ASSERT_TRUE(session->exec(write));
    } else {
        ASSERT_EQ(sqlite3_open(store.address().c_str(), &file), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(file, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        ASSERT_EQ(sqlite3_exec(file, write, nullptr, nullptr, nullptr), SQLITE_OK);
    }
    const auto endWrite = [&] {
        if (session) session->exec("ROLLBACK");
        if (file) sqlite3_exec(file, "ROLLBACK", nullptr, nullptr, nullptr);
    };

    {
        Program serving({"serve", "--database", store.address(), "--port", "0"});
        ASSERT_TRUE(serving.started());
        // Ends a start that waits, so that a broken build ends.
        Watchdog watchdog(std::chrono::seconds(60), [&] { kill(serving.pid(), SIGKILL); });
        const Listening listening = listeningOn(serving.readLine());
        EXPECT_GT(listening.port, 0) << "the server did not start beside the write";
        if (listening.port > 0) {
            EXPECT_EQ(get(listening.port, "/api/gettime.php").status, 200);
        }
        const int status = serving.signalAndWait(SIGTERM);
        EXPECT_FALSE(watchdog.callOff());
        EXPECT_EQ(status, 0) << serving.err();
    }

    Program switching({"maintenance", "on", "--database", store.address()});
    ASSERT_TRUE(switching.started());
    Watchdog watchdog(std::chrono::seconds(60), [&] { kill(switching.pid(), SIGKILL); });
    // SQLite has one writer at a time: the switch waits for the write to end.
    if (!postgres) endWrite();
    const int status = switching.wait();
    EXPECT_FALSE(watchdog.callOff());
    EXPECT_EQ(status, 0) << switching.err();
    EXPECT_NE(switching.out().find("maintenance on"), std::string::npos) << switching.out();
    endWrite();
    if (file) sqlite3_close(file);
    EXPECT_TRUE(store.open(1)->isMaintenance());
}

// A SQLite start that must make a table the file lacks waits for another
// process's write until its deadline (here a short one, that of a request),
// then ends saying which file, what it waited for, for how long, and what to
// do; once the write has ended, a start makes the table.
TEST(DatabaseBusyTest, ASqliteStartThatMustMakeATableBesideAWriteSaysWhatItWaitedFor) {
    Store store(Backend::Sqlite);
    store.open(1);
    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open(store.address().c_str(), &file), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(file, "DROP TABLE settings", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(file, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(file, "UPDATE users SET uuid = uuid", nullptr, nullptr, nullptr), SQLITE_OK);
    std::string told;
    try {
        DatabaseDeadline deadline(DatabaseDeadline::Clock::now() + std::chrono::milliseconds(500));
        openDatabase(store.address(), 1);
    } catch (const DatabaseUnavailable& unavailable) {
        told = unavailable.what();
    }
    sqlite3_exec(file, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(file);
    for (const std::string& said :
         {"sqlite: " + store.address() + ": the start must make the tables it lacks",
          std::string("another process's write held the database for "),
          std::string("Start the server again once that write has ended")}) {
        EXPECT_NE(told.find(said), std::string::npos) << said << " in: " << told;
    }
    EXPECT_FALSE(store.open(1)->isMaintenance());
}

INSTANTIATE_TEST_SUITE_P(Databases, DatabaseBusyStartTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

}  // namespace
}  // namespace velloria::test
