// A database that answers but is busy: another session holds a lock the
// server's statements wait for, or a write its start would once have waited
// for. What the server gives up waiting for ends on the database too, and its
// start and the operator's commands do not fail for it.
#include "PostgresConnection.h"
#include "PostgresSettler.h"
#include "server/PostgresRelay.h"
#include "server/Program.h"
#include "server/ServerFixture.h"
#include "server/StderrWrites.h"

#include <signal.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <set>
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
        for (std::vector<std::string>& row : rows(sql)) values.push_back(std::move(row[0]));
        return values;
    }
    // The rows of `sql`, whole.
    std::vector<std::vector<std::string>> rows(const std::string& sql) {
        std::vector<std::vector<std::string>> values;
        PGresult* result = PQexec(_connection, sql.c_str());
        for (int row = 0; row < PQntuples(result); ++row) {
            values.emplace_back();
            for (int column = 0; column < PQnfields(result); ++column) {
                values.back().emplace_back(PQgetvalue(result, row, column));
            }
        }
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

// The count of the sessions named `name` that wait for a lock.
std::string lockWaitsOf(const std::string& name) {
    return countOf(name) + " AND wait_event_type = 'Lock'";
}

bool skipWithoutCluster() {
    return postgresAddress().empty();
}

// What the server's backends on the test cluster were seen doing, looked at
// again and again on a thread of its own while it lives.
class Backends {
  public:
    explicit Backends(std::string name) : _name(std::move(name)), _thread([this] { watch(); }) {}
    ~Backends() { stop(); }
    Backends(const Backends&) = delete;
    Backends& operator=(const Backends&) = delete;

    void stop() {
        _done = true;
        if (_thread.joinable()) _thread.join();
    }
    // The most there were at once.
    size_t most() const { return _most; }
    // How many there were in all.
    size_t distinct() const { return _pids.size(); }
    // The longest a statement was seen running, in milliseconds.
    int64_t oldestStatement() const { return _oldest; }

  private:
    void watch() {
        Session counter(postgresAddress());
        const std::string sql =
            "SELECT pid, state, COALESCE((EXTRACT(EPOCH FROM clock_timestamp() - query_start) * 1000)::bigint, 0)"
            " FROM pg_stat_activity WHERE application_name = '" +
            _name + "'";
        while (!_done) {
            const std::vector<std::vector<std::string>> now = counter.rows(sql);
            _most = std::max(_most.load(), now.size());
            for (const std::vector<std::string>& backend : now) {
                _pids.insert(backend[0]);
                if (backend[1] == "active") _oldest = std::max<int64_t>(_oldest.load(), std::stoll(backend[2]));
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

    const std::string _name;
    std::atomic<bool> _done{false};
    std::atomic<size_t> _most{0};
    std::atomic<int64_t> _oldest{0};
    std::set<std::string> _pids;  // the watching thread's until it ends
    std::thread _thread;
};

// Players registering round after round, each from an address of its own
// (`prefix` and its number), until told to end.
class Registering {
  public:
    Registering(int port, int players, const std::string& prefix) {
        for (int i = 1; i <= players; ++i) {
            _players.emplace_back([this, port, prefix, i] {
                const std::string from = prefix + std::to_string(i);
                for (int round = 0; _going; ++round) {
                    const RawReply reply = sendRaw(port, registrationRequest(i * 100 + round), from.c_str());
                    if (reply.status == 200) ++_served;
                    std::lock_guard<std::mutex> lock(_mutex);
                    ++_statuses[reply.status];
                }
            });
        }
    }
    ~Registering() { statuses(); }
    Registering(const Registering&) = delete;
    Registering& operator=(const Registering&) = delete;

    // No round begins any more.
    void end() { _going = false; }
    // How many registrations were answered 200 so far.
    int served() const { return _served; }
    // Once their last rounds are answered: how many of their registrations
    // got each status.
    std::map<int, int> statuses() {
        end();
        for (std::thread& player : _players) {
            if (player.joinable()) player.join();
        }
        return _statuses;
    }

  private:
    std::atomic<bool> _going{true};
    std::atomic<int> _served{0};
    std::mutex _mutex;
    std::map<int, int> _statuses;
    std::vector<std::thread> _players;
};

// Reads of a row another session locks, given up at a short deadline, each
// read by `count` threads at once; each thread reads again while its read
// failed before its statement was given up waiting for the lock (a
// connection slow to come, or to be readied).
void readsGivenUp(Database& database, size_t count) {
    std::vector<std::thread> readers;
    for (size_t i = 0; i < count; ++i) {
        readers.emplace_back([&] {
            for (int tries = 0; tries < 20; ++tries) {
                DatabaseDeadline deadline(DatabaseDeadline::Clock::now() + std::chrono::seconds(1));
                try {
                    database.findUser(registrationUuid(1));
                } catch (const NoAnswer& given) {
                    if (std::string(given.what()).find("find_user") != std::string::npos) return;
                } catch (const DatabaseUnavailable&) {
                }
            }
            ADD_FAILURE() << "no read was given up waiting for the lock";
        });
    }
    for (std::thread& reader : readers) reader.join();
}

// Makes `count` connections of the pool and readies them for work, so that
// the reads given up later are given up waiting for the lock, whatever the
// machine's pace: as many reads wait at once, with a generous deadline, for
// a lock `holder` takes, and are served once it lets go. `name` is the
// database's application name.
void makeConnections(Database& database, Session& holder, const std::string& name, size_t count) {
    ASSERT_TRUE(holder.exec("BEGIN"));
    ASSERT_TRUE(holder.exec("LOCK TABLE users IN ACCESS EXCLUSIVE MODE"));
    std::atomic<size_t> waiting{0};
    std::vector<std::thread> readers;
    for (size_t i = 0; i < count; ++i) {
        readers.emplace_back([&] {
            DatabaseDeadline deadline(DatabaseDeadline::Clock::now() + std::chrono::seconds(60));
            ++waiting;
            EXPECT_NO_THROW(database.findUser(registrationUuid(1)));
        });
    }
    // Each has its connection once the cluster lists that many waiting.
    Session counter(postgresAddress());
    for (int i = 0; i < 3000; ++i) {
        const std::vector<std::string> now = counter.column(lockWaitsOf(name));
        if (waiting == count && now == std::vector<std::string>{std::to_string(count)}) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    holder.exec("ROLLBACK");
    for (std::thread& reader : readers) reader.join();
}

// Whether `done` came true within a generous bound.
template <class Done>
bool within30s(Done done) {
    for (int i = 0; i < 3000 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// An outside session holds a lock on the users' table while players from many
// addresses register, round after round, each waiting for the database until
// its deadline: the server's backends never pass what it may hold (its
// connections, and as many attempts to make one), the same ones serve round
// after round, none is left running a statement much past the deadline it
// was given up at, and once the server has stopped, none of them is left,
// while the lock is still held.
TEST(DatabaseBusyTest, StatementsGivenUpAtTheirDeadlineEndOnTheDatabaseAndLeaveNoBackendBehind) {
    if (skipWithoutCluster())
        GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    constexpr size_t kConnections = 4;
    constexpr int kWriters = 40;
    Store store(Backend::Postgres);
    const std::string name = uniqueName("busy");
    // The sessions' own bound is off on the way, so that what ends the
    // statements given up is their cancel.
    SilentRelay relay(clusterSocket());
    relay.unboundStatements();
    std::unique_ptr<Database> database = openDatabase(throughRelay(named(store.address(), name), relay), kConnections);
    auto server = std::make_unique<Server>(*database);
    ASSERT_TRUE(server->start());
    const int port = server->port();
    ASSERT_EQ(sendRaw(port, registrationRequest(0), "127.0.0.2").status, 200);

    Session locker(store.address());
    ASSERT_TRUE(locker.ok());
    ASSERT_TRUE(locker.exec("BEGIN"));
    ASSERT_TRUE(locker.exec("LOCK TABLE users IN ACCESS EXCLUSIVE MODE"));

    Backends backends(name);
    Registering writers(port, kWriters, "127.0.1.");
    // Three rounds of deadlines, each given-up statement's connection wanted
    // again by the next round.
    std::this_thread::sleep_for(std::chrono::seconds(12));
    writers.end();
    server->stop();
    std::map<int, int> statuses = writers.statuses();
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
    backends.stop();
    locker.exec("ROLLBACK");
    EXPECT_LE(backends.most(), 2 * kConnections) << "backends beyond the server's connections and attempts";
    EXPECT_LE(backends.distinct(), 2 * kConnections) << "connections given up were closed and made anew";
    EXPECT_LT(backends.oldestStatement(), 7000) << "a statement given up went on running";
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
    // The start's own connection, closed as it ended, may be listed a moment.
    std::vector<std::string> before;
    within30s([&] { return (before = counter.column(backend)).size() == 1; });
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
// lock on the gifts' table) is ended and rolled back on its connection before
// the connection's next work, which the same backend serves: nothing of it
// is committed once the lock goes, and the connection is not left in the
// transaction.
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
    Session counter(postgresAddress());
    // The start's own connection, closed as it ended, may be listed a moment.
    std::vector<std::string> backend;
    within30s([&] {
        backend = counter.column("SELECT pid FROM pg_stat_activity WHERE application_name = '" + name + "'");
        return backend.size() == 1;
    });
    ASSERT_EQ(backend.size(), 1u);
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
    EXPECT_EQ(counter.column("SELECT state FROM pg_stat_activity WHERE pid = " + backend[0]),
              std::vector<std::string>{"idle"})
        << "the connection was closed, or left in its transaction";
    EXPECT_EQ(locker.column("SELECT count(*) FROM gifts"), std::vector<std::string>{"0"});
}

// A database that refuses a setting the server gives its sessions (a server
// whose system cannot look at a client's socket refuses
// client_connection_check_interval, as the relay here makes the test
// cluster do): registrations and gift checks are served all the same, and
// the refusal is told in the log once.
TEST(DatabaseBusyTest, ASettingTheDatabaseRefusesFailsNoRequest) {
    if (skipWithoutCluster()) GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    Store store(Backend::Postgres);
    SilentRelay relay(clusterSocket());
    ASSERT_GT(relay.port(), 0);
    relay.rewrite("client_connection_check_interval = 1000", "client_connection_check_interval = -100");
    std::vector<std::string> log;
    std::vector<int> statuses;
    {
        StderrWrites writes;
        std::unique_ptr<Database> database = openDatabase(throughRelay(store.address(), relay), 4);
        Server server(*database);
        ASSERT_TRUE(server.start());
        std::vector<std::thread> players;
        std::mutex mutex;
        for (int i = 0; i < 8; ++i) {
            players.emplace_back([&, i] {
                const std::string uuid = registrationUuid(i + 1);
                const Reply registered = post(server.port(), "/api/create_user.php", "uuid=" + uuid);
                const Reply checked =
                    post(server.port(), "/api/getowabi.php", "uno=" + registered.body + "&uuid=" + uuid);
                std::lock_guard<std::mutex> lock(mutex);
                statuses.push_back(registered.status);
                statuses.push_back(checked.status);
            });
        }
        for (std::thread& player : players) player.join();
        server.stop();
        log = writes.end();
    }
    EXPECT_EQ(statuses, std::vector<int>(16, 200));
    const auto told = std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.find("refuses client_connection_check_interval") != std::string::npos;
    });
    EXPECT_EQ(told, 1) << testing::PrintToString(log);
}

// While it lives, the cluster's synchronous standby is one that is not there,
// so that a commit of a session that asks for synchronous commits waits for
// it until cancelled (the cluster's other sessions, the tests' that run
// beside, commit locally).
class StandbyGone {
  public:
    explicit StandbyGone(Session& admin) : _admin(admin) {
        _admin.exec("ALTER SYSTEM SET synchronous_standby_names = 'velloria_standby_gone'");
        _admin.exec("SELECT pg_reload_conf()");
    }
    ~StandbyGone() {
        _admin.exec("ALTER SYSTEM RESET synchronous_standby_names");
        _admin.exec("SELECT pg_reload_conf()");
    }
    StandbyGone(const StandbyGone&) = delete;
    StandbyGone& operator=(const StandbyGone&) = delete;

    // Whether the cluster has taken the setting (within a generous bound).
    bool named() {
        for (int i = 0; i < 100; ++i) {
            if (_admin.column("SHOW synchronous_standby_names") ==
                std::vector<std::string>{"velloria_standby_gone"}) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }

  private:
    Session& _admin;
};

// The address of another role, which `admin` makes and drops as it lives.
class OtherRole {
  public:
    explicit OtherRole(Session& admin) : _admin(admin), _name(uniqueName("other_role")) {
        _made = _admin.exec("CREATE ROLE " + _name + " LOGIN");
    }
    ~OtherRole() { _admin.exec("DROP ROLE " + _name); }
    OtherRole(const OtherRole&) = delete;
    OtherRole& operator=(const OtherRole&) = delete;

    // Whether a session of the role connects to the cluster now.
    bool connects() const {
        std::string address = postgresAddress();
        address.replace(address.find("user=postgres"), 13, "user=" + _name);
        return _made && Session(address).ok();
    }

  private:
    Session& _admin;
    const std::string _name;
    bool _made = false;
};

// The cluster waits for a synchronous standby that is not there at each
// commit of the server's sessions, while players from many addresses
// register through two rounds of deadlines: the commits given up are
// cancelled on the database, or, where no cancel request reaches a backend
// (the relay reads each and closes it unread, as a balancer that sends them
// where no backend has their key) and the commits go on waiting once their
// cancels are taken, their backends are ended there. Either way the server
// holds no more backends than its connections and those it may hold besides
// (as many: attempts to make one, those it keeps open for a while when a
// cancel is slow to take effect, and the one that ends backends), none once
// it has stopped, though the standby is still gone, and another role can
// connect. Where the cancels ended nothing, the log says once why.
class CommitsWaitingTest : public testing::TestWithParam<bool> {};

TEST_P(CommitsWaitingTest, CommitsWaitingForAStandbyThatIsGoneHoldNoMoreBackends) {
    if (skipWithoutCluster()) GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    const bool cancelsReach = GetParam();
    constexpr size_t kConnections = 4;
    constexpr int kWriters = 40;
    Store store(Backend::Postgres);
    const std::string name = uniqueName("standby");
    // Through the relay, which sees the cancel requests.
    SilentRelay relay(clusterSocket());
    if (!cancelsReach) relay.closeCancelsUnread();
    std::unique_ptr<Database> database = openDatabase(
        throughRelay(named(store.address() + "%20-csynchronous_commit%3Don", name), relay), kConnections);
    Session admin(postgresAddress());
    ASSERT_TRUE(admin.ok());
    StandbyGone standby(admin);
    ASSERT_TRUE(standby.named());
    std::vector<std::string> log;
    bool otherConnected = false;
    std::map<int, int> statuses;
    bool gone = false;
    {
        Backends backends(name);
        StderrWrites writes;
        auto server = std::make_unique<Server>(*database);
        ASSERT_TRUE(server->start());
        Registering writers(server->port(), kWriters, "127.0.3.");
        // The first commits given up and their connections serving again,
        // and the next ones given up.
        within30s([&] { return relay.cancelRequests().size() >= 2 * kConnections; });
        otherConnected = OtherRole(admin).connects();
        writers.end();
        server->stop();
        statuses = writers.statuses();
        server.reset();
        database.reset();
        gone = within30s([&] { return admin.column(countOf(name)) == std::vector<std::string>{"0"}; });
        backends.stop();
        log = writes.end();
        EXPECT_LE(backends.most(), 2 * kConnections) << "backends beyond the server's connections and those it may "
                                                        "hold besides";
    }
    EXPECT_GE(relay.cancelRequests().size(), 2 * kConnections) << "commits given up were not cancelled";
    EXPECT_EQ(relay.cancelsPassed().empty(), !cancelsReach);
    EXPECT_TRUE(gone) << "backends of the server were left waiting for the standby";
    EXPECT_TRUE(otherConnected);
    EXPECT_EQ(statuses.count(500), 0u) << "a registration met a failure of the database";
    EXPECT_GT(statuses[503], 0);
    const auto told = std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.find("went on after their cancel requests were taken") != std::string::npos;
    });
    if (!cancelsReach) {
        EXPECT_EQ(told, 1) << testing::PrintToString(log);
    }
}

INSTANTIATE_TEST_SUITE_P(Cancels, CommitsWaitingTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Reach" : "ClosedUnread");
                         });

// Registrations of a UUID that another session is inserting take every
// connection, and as many again wait for those connections; registrations of
// new UUIDs that come a moment later are all served: what the first were
// given up on is ended on the database when their time is up, and no request
// is handed a connection whose answer is still to come.
TEST(DatabaseBusyTest, NewRegistrationsAreServedAfterOthersWereGivenUpOnAHeldUuid) {
    if (skipWithoutCluster()) GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    constexpr int kConnections = 4;
    Store store(Backend::Postgres);
    const std::string name = uniqueName("held");
    // The sessions' own bound is off on the way, so that what ends the
    // statements given up is their cancel.
    SilentRelay relay(clusterSocket());
    relay.unboundStatements();
    std::unique_ptr<Database> database = openDatabase(throughRelay(named(store.address(), name), relay), kConnections);
    Server server(*database);
    ASSERT_TRUE(server.start());
    const int port = server.port();
    const std::string held = "0A1B2C3D-4E5F-6789-ABCD-999999999999";
    Session holder(store.address());
    ASSERT_TRUE(holder.exec("BEGIN"));
    ASSERT_TRUE(holder.exec("INSERT INTO users(uuid) VALUES('" + held + "')"));
    // Lets the UUID go once the test is over, or a generous bound has passed.
    Watchdog watchdog(std::chrono::seconds(60), [&] { holder.exec("ROLLBACK"); });

    std::mutex mutex;
    std::vector<int> heldStatuses;
    std::vector<int> newStatuses;
    std::vector<std::thread> players;
    const auto registering = [&](const std::string& uuid, const std::string& from, std::vector<int>& statuses) {
        players.emplace_back([&, uuid, from] {
            const std::string body = "uuid=" + uuid;
            const std::string request =
                "POST /api/create_user.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
                "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                std::to_string(body.size()) + "\r\n\r\n" + body;
            const RawReply reply = sendRaw(port, request, from.c_str());
            std::lock_guard<std::mutex> lock(mutex);
            statuses.push_back(reply.status);
        });
    };
    for (int i = 1; i <= kConnections; ++i) registering(held, "127.0.4." + std::to_string(i), heldStatuses);
    // Every connection waits for the UUID.
    Session counter(postgresAddress());
    bool allWaiting = false;
    for (int i = 0; i < 200 && !allWaiting; ++i) {
        allWaiting = counter.column(lockWaitsOf(name)) == std::vector<std::string>{std::to_string(kConnections)};
        if (!allWaiting) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    EXPECT_TRUE(allWaiting);
    for (int i = 1; i <= kConnections; ++i) registering(held, "127.0.5." + std::to_string(i), heldStatuses);
    // The new ones come after the first have waited a while, and are answered
    // past the deadlines of those waiting for the held UUID.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    for (int i = 1; i <= kConnections; ++i) {
        registering(registrationUuid(i), "127.0.6." + std::to_string(i), newStatuses);
    }
    for (std::thread& player : players) player.join();
    watchdog.callOff();
    holder.exec("ROLLBACK");
    server.stop();
    EXPECT_EQ(newStatuses, std::vector<int>(kConnections, 200));
    EXPECT_EQ(heldStatuses, std::vector<int>(2 * kConnections, 503));
}

// The server's backends stop answering (they are frozen: a cancel does not
// end their statements) while players register from many addresses: those
// given up on are no longer counted by the pool once their cancel went
// unanswered, so players are served on new connections while the frozen ones
// still are, within the backends the server may hold, and no more of the
// frozen ones are kept open than the bound (half the connections); once the
// frozen ones go on, they answer and are let go, and the server holds no
// more than its connections again.
TEST(DatabaseBusyTest, BackendsThatStopAnsweringAreReplacedAndLetGoOnceTheyAnswer) {
    if (skipWithoutCluster()) GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    constexpr size_t kConnections = 4;
    constexpr int kPlayers = 8;
    Store store(Backend::Postgres);
    const std::string name = uniqueName("frozen");
    // Through the relay, which tells which backends' connections are open.
    SilentRelay relay(clusterSocket());
    std::unique_ptr<Database> database = openDatabase(throughRelay(named(store.address(), name), relay), kConnections);
    Server server(*database);
    ASSERT_TRUE(server.start());
    const int port = server.port();
    Session counter(postgresAddress());
    std::atomic<int> next{0};
    const auto registration = [&](int player) {
        const std::string from = "127.0.12." + std::to_string(player + 1);
        return sendRaw(port, registrationRequest(++next), from.c_str()).status;
    };
    // Every connection of the pool made, at once.
    std::vector<std::string> frozen;
    for (int round = 0; round < 50 && frozen.size() != kConnections; ++round) {
        std::vector<std::thread> burst;
        for (int i = 0; i < kPlayers; ++i) burst.emplace_back([&, i] { registration(i); });
        for (std::thread& each : burst) each.join();
        frozen = counter.column("SELECT pid FROM pg_stat_activity WHERE application_name = '" + name + "'");
    }
    ASSERT_EQ(frozen.size(), kConnections);
    const auto signal = [&](int number) {
        for (const std::string& pid : frozen) kill(std::stoi(pid), number);
    };
    Backends backends(name);
    signal(SIGSTOP);
    // They go on once the test is over, or a generous bound has passed.
    Watchdog thaw(std::chrono::seconds(60), [&] { signal(SIGCONT); });
    std::atomic<bool> served{false};
    std::vector<std::thread> players;
    for (int i = 0; i < kPlayers; ++i) {
        players.emplace_back([&, i] {
            while (!served && !thaw.fired()) {
                if (registration(i) == 200) served = true;
            }
        });
    }
    for (std::thread& player : players) player.join();
    // Every frozen one is given up in turn as players go on: then no more are
    // kept open than the bound.
    const auto keptFrozen = [&] {
        size_t kept = 0;
        for (int backend : relay.backends()) {
            kept += std::count(frozen.begin(), frozen.end(), std::to_string(backend));
        }
        return kept;
    };
    Registering more(port, kPlayers, "127.0.15.");
    while (keptFrozen() > kConnections / 2 && !thaw.fired()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    more.end();
    const size_t kept = keptFrozen();
    const bool servedWhileFrozen = !thaw.callOff();
    signal(SIGCONT);
    more.statuses();
    EXPECT_TRUE(served);
    EXPECT_TRUE(servedWhileFrozen) << "nobody was served while the backends were frozen, or more of them were kept "
                                      "open than the bound until the test's own bound passed";
    EXPECT_LE(kept, kConnections / 2) << "frozen backends kept open past the bound";
    bool letGo = false;
    for (int i = 0; i < 300 && !letGo; ++i) {
        const std::vector<std::string> now = counter.column(countOf(name));
        letGo = !now.empty() && std::stoul(now[0]) <= kConnections;
        if (!letGo) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    backends.stop();
    EXPECT_TRUE(letGo) << "the backends that answered again were kept beside the new ones";
    // Its connections, the attempts and the connections kept (as many
    // together), and the frozen ones it closed, which end once they go on.
    EXPECT_LE(backends.most(), 2 * kConnections + kConnections / 2) << "backends beyond what the server may hold";
    EXPECT_EQ(registration(0), 200);
    server.stop();
}

// Every connection the server holds goes silent for good while players
// register from many addresses, and new connections reach the database (a
// proxy that keeps sessions whose database went silent, or a host lost whose
// address then reaches the database again); then it happens again. Each
// time, the registrations are answered 200 again once those on the silent
// connections have been given up: the pool does not go on counting them,
// however many are kept open already. What is kept open for them stays
// within its bound (half the connections): those kept longest are closed.
TEST(DatabaseBusyTest, ConnectionsThatGoSilentForGoodAreReplacedEveryTime) {
    if (skipWithoutCluster()) GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    constexpr size_t kConnections = 4;
    constexpr int kPlayers = 12;
    Store store(Backend::Postgres);
    SilentRelay relay(clusterSocket());
    std::unique_ptr<Database> database = openDatabase(throughRelay(store.address(), relay), kConnections);
    auto server = std::make_unique<Server>(*database);
    ASSERT_TRUE(server->start());
    Registering players(server->port(), kPlayers, "127.0.14.");
    std::set<int> silenced;
    for (int event = 1; event <= 2; ++event) {
        // The pool's connections are all made, and serving.
        for (int i = 0; i < 300 && relay.backends().size() < kConnections; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        const int before = players.served();
        for (int i = 0; i < 300 && players.served() == before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        ASSERT_GT(players.served(), before) << "event " << event << ": not serving before the connections went silent";
        const std::set<int> now = relay.backends();
        silenced.insert(now.begin(), now.end());
        relay.silenceHeld();
        // Replies already on their way arrive; none comes on a silent connection.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        const int silent = players.served();
        // Generous: the requests on the silent connections are given up at
        // their deadline, and the pool makes new connections a moment later.
        bool servedAgain = false;
        for (int i = 0; i < 400 && !servedAgain; ++i) {
            servedAgain = players.served() > silent;
            if (!servedAgain) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        EXPECT_TRUE(servedAgain) << "event " << event << ": no registration was served on a new connection";
        if (!servedAgain) break;
        // Those kept once their requests were given up, and no more.
        std::this_thread::sleep_for(std::chrono::seconds(2));
        size_t kept = 0;
        for (int backend : relay.backends()) kept += silenced.count(backend);
        EXPECT_LE(kept, kConnections / 2) << "event " << event << ": silent connections kept open past their bound";
    }
    players.end();
    server->stop();
    const std::map<int, int> statuses = players.statuses();
    EXPECT_EQ(statuses.count(500), 0u) << "a registration met a failure of the database";
}

// Another database server answers at the server's address (hosts or
// containers behind one address, whose backends' numbers overlap): there,
// sessions of the server's own role, which it may cancel by their numbers,
// run statements of their own, and their numbers are those the server's
// backends have. The server's registrations are given up at their deadline
// (another session holds the users' table): their statements are cancelled,
// each once, and no statement of those sessions is ended, by the cancels nor
// as the server ends the backends the cancels did not end.
TEST(DatabaseBusyTest, ACancelEndsNoOtherSessionsStatementWhateverServerAnswersAtTheAddress) {
    if (skipWithoutCluster()) GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    constexpr size_t kConnections = 2;
    Session admin(postgresAddress());
    ASSERT_TRUE(admin.ok());
    // A role that is no superuser, gone once the store's schema is.
    const std::string role = uniqueName("plain_role");
    ASSERT_TRUE(admin.exec("CREATE ROLE " + role + " LOGIN"));
    struct DropRole {
        Session& admin;
        std::string role;
        ~DropRole() { admin.exec("DROP ROLE " + role); }
    } dropRole{admin, role};
    Store store(Backend::Postgres);
    ASSERT_TRUE(admin.exec("GRANT ALL ON SCHEMA " + store.schema() + " TO " + role));
    const auto asRole = [&](std::string address) {
        address.replace(address.find("user=postgres"), 13, "user=" + role);
        return address;
    };
    // The other server's sessions, of the role, each running a statement:
    // the server's backends are told their numbers.
    std::vector<PGconn*> running;
    std::vector<int> told;
    for (size_t i = 0; i < kConnections; ++i) {
        running.push_back(PQconnectdb(asRole(postgresAddress()).c_str()));
        ASSERT_EQ(PQstatus(running.back()), CONNECTION_OK);
        told.push_back(PQbackendPID(running.back()));
        ASSERT_TRUE(PQsendQuery(running.back(), "SELECT pg_sleep(60)"));
    }
    SilentRelay relay(clusterSocket());
    relay.tellBackendsAs(told);
    // Were the statements ended by the sessions' own bound, a few
    // milliseconds after their deadline, there would be nothing left to
    // cancel: the count of cancels would depend on the machine's pace.
    relay.unboundStatements();
    const std::string name = uniqueName("address");
    std::unique_ptr<Database> database =
        openDatabase(throughRelay(named(asRole(store.address()), name), relay), kConnections);
    ASSERT_TRUE(database);
    auto server = std::make_unique<Server>(*database);
    ASSERT_TRUE(server->start());
    Session holder(store.address());
    ASSERT_TRUE(holder.exec("BEGIN"));
    ASSERT_TRUE(holder.exec("LOCK TABLE users IN ACCESS EXCLUSIVE MODE"));
    std::vector<int> statuses(kConnections);
    std::vector<std::thread> players;
    for (size_t i = 0; i < kConnections; ++i) {
        players.emplace_back([&, i] {
            const std::string from = "127.0.16." + std::to_string(i + 1);
            statuses[i] = sendRaw(server->port(), registrationRequest(static_cast<int>(i) + 1), from.c_str()).status;
        });
    }
    for (std::thread& player : players) player.join();
    // The cancels are sent once the registrations are given up; a moment
    // more, for any to be sent again.
    for (int i = 0; i < 200 && relay.cancelRequests().size() < kConnections; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    // The cancels ended nothing: the server ends its backends on the
    // database.
    Session counter(postgresAddress());
    EXPECT_TRUE(within30s([&] { return counter.column(lockWaitsOf(name)) == std::vector<std::string>{"0"}; }))
        << "statements given up went on after their cancels";
    std::vector<std::string> ended;
    for (PGconn* connection : running) {
        PQconsumeInput(connection);
        if (!PQisBusy(connection)) {
            PGresult* result = PQgetResult(connection);
            ended.push_back(PQresultErrorMessage(result));
            PQclear(result);
        }
    }
    holder.exec("ROLLBACK");
    server->stop();
    server.reset();
    database.reset();
    for (PGconn* connection : running) {
        PQrequestCancel(connection);
        PQfinish(connection);
    }
    EXPECT_EQ(statuses, std::vector<int>(kConnections, 503));
    EXPECT_TRUE(ended.empty()) << "another session's statement was ended: " << ended.front();
    EXPECT_EQ(relay.cancelRequests().size(), kConnections) << "a statement given up was not cancelled once";
}

// A host takes cancel requests and never answers them (a proxy whose
// database went silent) for a while, twice as many as may be begun at once:
// a statement given up later is cancelled all the same. Then it holds every
// one: the requests on their way stay within their bound, however many
// statements are given up, and those whose cancels are held or were never
// sent are ended on the database.
TEST(DatabaseBusyTest, CancelRequestsAHostHoldsStopNoLaterCancelAndStayWithinTheirBound) {
    if (skipWithoutCluster()) GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    constexpr size_t kAtOnce = PostgresSettler::kCancelsAtOnce;
    constexpr size_t kBound = kAtOnce + PostgresSettler::kCancelsHeld;
    constexpr size_t kFirst = 2 * kAtOnce;
    constexpr size_t kConnections = kBound + kFirst - kAtOnce;
    Store store(Backend::Postgres);
    const std::string name = uniqueName("held_cancels");
    SilentRelay relay(clusterSocket());
    relay.unboundStatements();
    std::unique_ptr<Database> database = openDatabase(throughRelay(named(store.address(), name), relay), kConnections);
    Session holder(store.address());
    Watchdog watchdog(std::chrono::seconds(90), [&] { holder.exec("ROLLBACK"); });
    makeConnections(*database, holder, name, kConnections);
    ASSERT_TRUE(holder.exec("BEGIN"));
    ASSERT_TRUE(holder.exec("LOCK TABLE users IN ACCESS EXCLUSIVE MODE"));

    // The first are held for good.
    relay.holdCancels(kFirst);
    readsGivenUp(*database, kFirst);
    ASSERT_TRUE(within30s([&] { return relay.cancelsHeld() == kFirst; })) << relay.cancelsHeld();
    // A statement given up after them is cancelled: its request reaches the
    // database.
    for (int tries = 0; tries < 3 && relay.cancelsPassed().empty(); ++tries) {
        readsGivenUp(*database, 1);
        within30s([&] { return !relay.cancelsPassed().empty(); });
    }
    EXPECT_EQ(relay.cancelsPassed().size(), 1u) << "a statement given up once requests were held was not cancelled";
    // From now on every request is held, while statements given up on every
    // connection left want theirs.
    relay.holdCancels(4 * kConnections);
    readsGivenUp(*database, kConnections - kFirst);
    EXPECT_TRUE(within30s([&] { return relay.cancelsHeld() >= kBound; })) << relay.cancelsHeld();
    // Time for more to come, were they not bounded.
    std::this_thread::sleep_for(2 * PostgresSettler::kCancelWait);
    EXPECT_EQ(relay.mostCancelsHeld(), kBound) << "more cancel requests on their way than their bound";
    Session counter(postgresAddress());
    EXPECT_TRUE(within30s([&] { return counter.column(lockWaitsOf(name)) == std::vector<std::string>{"0"}; }))
        << "statements given up whose cancels were held went on";
    watchdog.callOff();
    holder.exec("ROLLBACK");
}

// The server looks a backend up by its process number and its start to end
// it: one whose number it finds with another start (as it would on another
// server behind the same address, whose backend has that number) is not
// ended, and the connection is no longer counted by the pool all the same.
// Here the relay has the backend tell its start otherwise, and reads every
// cancel request unread.
TEST(DatabaseBusyTest, ABackendIsEndedOnlyWhereItsNumberIsFoundWithItsStart) {
    if (skipWithoutCluster()) GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    constexpr size_t kConnections = 2;
    Store store(Backend::Postgres);
    const std::string name = uniqueName("start");
    SilentRelay relay(clusterSocket());
    relay.unboundStatements();
    relay.closeCancelsUnread();
    relay.rewrite("backend_start) * 1000000)::bigint FROM", "backend_start) * 1000001)::bigint FROM");
    std::vector<std::string> log;
    {
        StderrWrites writes;
        std::unique_ptr<Database> database =
            openDatabase(throughRelay(named(store.address(), name), relay), kConnections);
        Session holder(store.address());
        Watchdog watchdog(std::chrono::seconds(60), [&] { holder.exec("ROLLBACK"); });
        makeConnections(*database, holder, name, kConnections);
        ASSERT_TRUE(holder.exec("BEGIN"));
        ASSERT_TRUE(holder.exec("LOCK TABLE users IN ACCESS EXCLUSIVE MODE"));
        readsGivenUp(*database, kConnections);
        Session counter(postgresAddress());
        const std::string waitingPids = "SELECT pid FROM pg_stat_activity WHERE application_name = '" + name +
                                        "' AND wait_event_type = 'Lock' ORDER BY pid";
        const std::vector<std::string> waiting = counter.column(waitingPids);
        ASSERT_EQ(waiting.size(), kConnections);
        // Once the pool no longer counts a connection given up, a read that
        // waits for no lock is served on a new one.
        bool served = false;
        for (int i = 0; i < 300 && !served; ++i) {
            DatabaseDeadline deadline(DatabaseDeadline::Clock::now() + std::chrono::milliseconds(100));
            try {
                database->isMaintenance();
                served = true;
            } catch (const DatabaseUnavailable&) {
            }
        }
        EXPECT_TRUE(served);
        EXPECT_EQ(counter.column(waitingPids), waiting) << "a backend was ended whose start did not match";
        watchdog.callOff();
        holder.exec("ROLLBACK");
        database.reset();
        log = writes.end();
    }
    const auto told = std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.find("(not found on the database the address reaches)") != std::string::npos;
    });
    EXPECT_GE(told, 1) << testing::PrintToString(log);
}

// A cancel request reaches the backend late (the network holds it back), once
// the statement it was meant for has ended (its answer was held back on the
// way past its deadline): the connection serves no new work until the
// request has ended and a look has shown that no cancel is pending, so the
// late cancel ends no statement of the registrations that come next, which
// wait meanwhile.
// It fails when the connection serves before its cancel request has ended.
// It cannot reach the look for a pending cancel, nor the rollback sent again
// when a late cancel ends the first: PostgreSQL drops a cancel that reaches a
// backend reading its next command, so a late one is left pending only when
// it comes between the end of a statement and the backend's next read, a
// moment of the backend's own that nothing outside it can line a request up
// with. They are kept for that moment.
TEST(DatabaseBusyTest, ACancelThatArrivesLateEndsNoStatementOfTheNextWork) {
    if (skipWithoutCluster()) GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    constexpr size_t kConnections = 2;
    constexpr int kFirst = 900001;
    constexpr int kNext = 900002;
    Store store(Backend::Postgres);
    const std::string name = uniqueName("late");
    SilentRelay relay(clusterSocket());
    relay.delayCancels(std::chrono::milliseconds(1500));
    std::unique_ptr<Database> database = openDatabase(throughRelay(named(store.address(), name), relay), kConnections);
    Server server(*database);
    ASSERT_TRUE(server.start());
    const int port = server.port();
    // Registrations of a UUID that another session is inserting wait for it.
    Session first(store.address());
    ASSERT_TRUE(first.exec("BEGIN"));
    ASSERT_TRUE(first.exec("INSERT INTO users(uuid) VALUES('" + registrationUuid(kFirst) + "')"));
    Session next(store.address());
    Watchdog watchdog(std::chrono::seconds(60), [&] {
        first.exec("ROLLBACK");
        next.exec("ROLLBACK");
        relay.passAnswers();
    });
    std::mutex mutex;
    std::vector<int> firstStatuses;
    std::vector<int> nextStatuses;
    const auto registering = [&](std::vector<std::thread>& players, int uuid, int address, std::vector<int>& into) {
        players.emplace_back([&, uuid, address] {
            const std::string from = "127.0.17." + std::to_string(address);
            const int status = sendRaw(port, registrationRequest(uuid), from.c_str()).status;
            std::lock_guard<std::mutex> lock(mutex);
            into.push_back(status);
        });
    };
    std::vector<std::thread> players;
    for (size_t i = 1; i <= kConnections; ++i) registering(players, kFirst, static_cast<int>(i), firstStatuses);
    Session counter(postgresAddress());
    bool waiting = false;
    for (int i = 0; i < 200 && !waiting; ++i) {
        waiting = counter.column(lockWaitsOf(name)) == std::vector<std::string>{std::to_string(kConnections)};
        if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    ASSERT_TRUE(waiting);
    // Their statements end, and their answers are held back past their
    // deadline: they are given up, and their cancels sent, held back too.
    relay.holdAnswers();
    first.exec("ROLLBACK");
    for (std::thread& player : players) player.join();
    players.clear();
    for (int i = 0; i < 200 && relay.cancelRequests().size() < kConnections; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(relay.cancelRequests().size(), kConnections);
    // The next registrations wait for another UUID past the moment the
    // cancels arrive.
    ASSERT_TRUE(next.exec("BEGIN"));
    ASSERT_TRUE(next.exec("INSERT INTO users(uuid) VALUES('" + registrationUuid(kNext) + "')"));
    for (size_t i = 1; i <= kConnections; ++i) registering(players, kNext, static_cast<int>(10 + i), nextStatuses);
    relay.passAnswers();
    std::this_thread::sleep_for(std::chrono::milliseconds(2500));
    next.exec("ROLLBACK");
    for (std::thread& player : players) player.join();
    watchdog.callOff();
    server.stop();
    EXPECT_EQ(firstStatuses, std::vector<int>(kConnections, 503));
    EXPECT_EQ(nextStatuses, std::vector<int>(kConnections, 200)) << "a late cancel ended the next registration";
}

// A start that must make what the tables lack (an index) waits for the lock
// another session holds on their table as long as it is held, and says what
// it waits for once it has waited a second.
TEST(DatabaseBusyTest, APostgresStartThatWaitsForALockToMakeTheTablesSaysSo) {
    if (skipWithoutCluster()) GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    Store store(Backend::Postgres);
    store.open(1).reset();
    Session other(store.address());
    ASSERT_TRUE(other.exec("DROP INDEX pending_gifts"));
    ASSERT_TRUE(other.exec("BEGIN"));
    ASSERT_TRUE(other.exec("LOCK TABLE user_gifts IN ACCESS EXCLUSIVE MODE"));
    const std::string name = uniqueName("start");
    std::vector<std::string> log;
    std::unique_ptr<Database> database;
    {
        StderrWrites writes;
        std::thread starting([&] {
            try {
                database = openDatabase(named(store.address(), name), 1);
            } catch (const DatabaseError&) {
            }
        });
        Session counter(postgresAddress());
        bool waiting = false;
        for (int i = 0; i < 400 && !waiting; ++i) {
            waiting = counter.column(lockWaitsOf(name)) == std::vector<std::string>{"1"};
            if (!waiting) std::this_thread::sleep_for(std::chrono::milliseconds(25));
        }
        // Well past the second after which the start says what it waits for.
        if (waiting) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
        other.exec("ROLLBACK");
        starting.join();
        log = writes.end();
        EXPECT_TRUE(waiting);
    }
    EXPECT_TRUE(database) << "the start did not wait for the lock";
    const auto told = std::count_if(log.begin(), log.end(), [](const std::string& line) {
        return line.find("the start waits to make the tables for the locks of the work on them") != std::string::npos;
    });
    EXPECT_EQ(told, 1) << testing::PrintToString(log);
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
