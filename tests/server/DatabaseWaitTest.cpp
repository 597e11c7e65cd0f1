// A database that does not answer: the server's waits on it end at each
// request's deadline, it never holds every worker, and a stop ends whatever
// it does.
#include "ConnectionPool.h"
#include "server/PostgresRelay.h"
#include "server/ServerFixture.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/eventfd.h>
#include <sys/un.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace velloria::test {
namespace {

// What the database does while the test keeps it from answering.
enum class Stall { SqliteWriteLockHeld, PostgresHostSilent };

// Keeps the database from answering, until told to answer again or until a
// generous bound has passed (so that a broken build still ends): another
// process's connection holds SQLite's write lock, or the relay in front of
// PostgreSQL goes silent. It says whether the bound passed.
class Staller {
  public:
    Staller(Stall stall, const std::string& sqlitePath, SilentRelay* relay) : _relay(relay) {
        if (stall == Stall::SqliteWriteLockHeld) {
            sqlite3_open(sqlitePath.c_str(), &_sqlite);
            _holding = sqlite3_exec(_sqlite, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
        } else {
            relay->goSilent();
            _holding = relay->silent();
        }
        _watchdog = std::make_unique<Watchdog>(std::chrono::seconds(60), [this] { answer(); });
    }
    ~Staller() { release(); }
    Staller(const Staller&) = delete;
    Staller& operator=(const Staller&) = delete;

    bool holding() const { return _holding; }
    // Whether the database is still kept from answering (the bound did not pass).
    bool stillHeld() const { return !_released && !_watchdog->fired(); }
    void release() {
        if (_released) return;
        _released = true;
        if (!_watchdog->callOff()) answer();
        if (_sqlite) sqlite3_close(_sqlite);
        _sqlite = nullptr;
    }

  private:
    void answer() {
        if (_sqlite) sqlite3_exec(_sqlite, "ROLLBACK", nullptr, nullptr, nullptr);
        if (_relay) _relay->answerAgain();
    }

    SilentRelay* _relay;
    sqlite3* _sqlite = nullptr;
    bool _holding = false;
    bool _released = false;
    std::unique_ptr<Watchdog> _watchdog;
};

const char* const kClock = "GET /api/gettime.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";

// The database does not answer while 40 players, each from an address of its
// own, ask to register, more than there are workers: the clock page is
// answered at once all the same, before any registration is; the server is
// then stopped with registrations in hand and in the line, and every one of
// them is answered 503, and the stop ends, while the database still does not
// answer. Once it answers again, so does the server.
TEST(DatabaseWaitTest, ADatabaseThatDoesNotAnswerHoldsNeitherTheClockPageNorTheStop) {
    constexpr int kWriters = 40;
    const struct {
        const char* what;
        Stall stall;
    } cases[] = {
        {"another process holds SQLite's write lock", Stall::SqliteWriteLockHeld},
        {"the PostgreSQL host takes connections and never answers", Stall::PostgresHostSilent},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const bool postgres = c.stall == Stall::PostgresHostSilent;
        if (postgres && postgresAddress().empty()) {
            GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
        }
        Store store(postgres ? Backend::Postgres : Backend::Sqlite);
        std::unique_ptr<SilentRelay> relay;
        std::string address = store.address();
        if (postgres) {
            relay = std::make_unique<SilentRelay>(clusterSocket());
            ASSERT_GT(relay->port(), 0);
            address = throughRelay(address, *relay);
        }
        std::unique_ptr<Database> database = openDatabase(address, 8);
        auto server = std::make_unique<Server>(*database);
        ASSERT_TRUE(server->start());
        const int port = server->port();
        ASSERT_EQ(sendRaw(port, registrationRequest(0), "127.0.0.2").status, 200);

        Staller staller(c.stall, address, relay.get());
        ASSERT_TRUE(staller.holding());
        std::mutex mutex;
        std::map<int, int> statuses;  // how many writers got each status
        int answered = 0;
        std::vector<std::thread> writers;
        for (int i = 1; i <= kWriters; ++i) {
            writers.emplace_back([&, i] {
                const std::string from = "127.0.1." + std::to_string(i);
                const RawReply reply = sendRaw(port, registrationRequest(i), from.c_str());
                std::lock_guard<std::mutex> lock(mutex);
                ++statuses[reply.status];
                ++answered;
            });
        }
        // Long enough for their requests to have reached the server's workers.
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        const RawReply clock = sendRaw(port, kClock, "127.0.2.1");
        int answeredBeforeTheClock = 0;
        {
            std::lock_guard<std::mutex> lock(mutex);
            answeredBeforeTheClock = answered;
        }
        EXPECT_EQ(clock.status, 200) << clock.text;
        EXPECT_EQ(answeredBeforeTheClock, 0) << "the clock page waited for registrations held up by the database";

        server->stop();
        const bool stoppedWhileHeld = staller.stillHeld();
        for (std::thread& writer : writers) writer.join();
        const bool answeredWhileHeld = staller.stillHeld();
        staller.release();
        EXPECT_TRUE(stoppedWhileHeld) << "the stop waited for the database";
        EXPECT_TRUE(answeredWhileHeld) << "the registrations waited for the database";
        EXPECT_EQ(statuses, (std::map<int, int>{{503, kWriters}}));

        // The database answers again: so does a new server on it.
        server = std::make_unique<Server>(*database);
        ASSERT_TRUE(server->start());
        EXPECT_EQ(sendRaw(server->port(), registrationRequest(100), "127.0.0.3").status, 200);
        server->stop();
    }
}

// Runs `wait` on a thread of its own while `held` is kept, and lets `held` go
// once the wait has ended or a generous bound has passed (so that a broken
// build ends); whether the wait ended while `held` was still kept.
bool endsWhileHeld(const std::function<void()>& wait, const std::function<void()>& letGo) {
    std::mutex mutex;
    std::condition_variable changed;
    bool ended = false;
    std::thread waiter([&] {
        wait();
        std::lock_guard<std::mutex> lock(mutex);
        ended = true;
        changed.notify_all();
    });
    bool endedFirst = false;
    {
        std::unique_lock<std::mutex> lock(mutex);
        endedFirst = changed.wait_for(lock, std::chrono::seconds(30), [&] { return ended; });
    }
    letGo();
    waiter.join();
    return endedFirst;
}

// A request waiting for a connection of the pool gives up at its own
// deadline, while the connection's holder, whose deadline is later, still
// holds it.
TEST(DatabaseWaitTest, AWaitForAPoolConnectionEndsAtTheWaitersDeadline) {
    using Pool = ConnectionPool<int>;
    Pool pool([](Pool::Clock::time_point) { return std::make_unique<int>(1); }, 1);
    std::optional<Pool::Lease> held = pool.acquire(Pool::Clock::now() + std::chrono::seconds(60));
    ASSERT_TRUE(held);
    bool got = true;
    EXPECT_TRUE(
        endsWhileHeld([&] { got = pool.acquire(Pool::Clock::now() + std::chrono::milliseconds(200)).has_value(); },
                      [&] { held.reset(); }))
        << "the wait for a connection went on past its deadline";
    EXPECT_FALSE(got);
}

// A registration waiting for this process's turn to write, held by another
// registration that waits, until its later deadline, for another process's
// lock, gives up at its own deadline (503) and the holder's goes on.
TEST(DatabaseWaitTest, AWaitForSqlitesTurnToWriteEndsAtTheWaitersDeadline) {
    const std::string path = (ge::test::makeTempDir("server-turn") / "server.db").string();
    std::unique_ptr<Database> database = openDatabase(path, 4);
    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::optional<int64_t> holder;
    std::thread holding([&] {
        DatabaseDeadline deadline(DatabaseDeadline::Clock::now() + std::chrono::seconds(60));
        holder = database->registerUser("0A1B2C3D-4E5F-6789-ABCD-000000000001");
    });
    // Long enough for the holder to have taken the turn and to wait for the lock.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    bool unavailable = false;
    EXPECT_TRUE(endsWhileHeld(
        [&] {
            DatabaseDeadline deadline(DatabaseDeadline::Clock::now() + std::chrono::milliseconds(200));
            try {
                database->registerUser("0A1B2C3D-4E5F-6789-ABCD-000000000002");
            } catch (const DatabaseUnavailable&) {
                unavailable = true;
            }
        },
        [&] { sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr); }))
        << "the wait for the turn to write went on past its deadline";
    holding.join();
    sqlite3_close(other);
    EXPECT_TRUE(unavailable);
    EXPECT_EQ(holder, std::optional<int64_t>(1));
}

// The requests counted as waiting on the database (and so held to three
// quarters of the workers) are every one but the pages that need none,
// written as the game writes them: another spelling that the HTTP library
// serves as a page that needs the database is counted as one.
TEST(DatabaseWaitTest, EveryRequestButThePagesThatNeedNoDatabaseCountsAsWaitingOnIt) {
    const struct {
        const char* target;
        bool needsDatabase;
    } cases[] = {
        {"/api/gettime.php", false},
        {"/support/support.php?lang=ja", false},
        {"/support/credit.html", false},
        {"/api/create_user.php", true},
        {"/api/getowabi.php", true},
        {"/api/retowabi.php?x=1", true},
        {"/api/create%5Fuser.php", true},
        {"/api/gettime%2Ephp", true},
        {"/api//gettime.php", true},
        {"/API/gettime.php", true},
        {"/unknown", true},
    };
    for (const auto& c : cases) EXPECT_EQ(Server::needsDatabase(c.target), c.needsDatabase) << c.target;

    // The library serves the registration under its percent-encoded path too.
    Store store(Backend::Sqlite);
    std::unique_ptr<Database> database = store.open();
    Server server(*database);
    ASSERT_TRUE(server.start());
    const Reply reply = post(server.port(), "/api/create%5Fuser.php", "uuid=0A1B2C3D-4E5F-6789-ABCD-000000000001");
    EXPECT_EQ(reply.status, 200);
    EXPECT_EQ(reply.body, "1");
    server.stop();
}

}  // namespace
}  // namespace velloria::test
