// The server across a restart of its PostgreSQL server, on a cluster of the
// test's own: restarting the shared test cluster would cut the connections of
// the tests running beside it.
#include "server/ServerFixture.h"
#include "server/StderrWrites.h"

#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

namespace velloria::test {
namespace {

const char* const kApplication = "velloria-restart-test";
const std::string kUuid = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789";

// A throwaway cluster (scripts/postgres-cluster.sh), stopped and removed at the end.
class Cluster {
  public:
    Cluster() : _dir("/tmp/velloria-pg-restart-" + std::to_string(getpid())) { _started = script("start") == 0; }
    ~Cluster() {
        if (_started) script("stop");
    }
    Cluster(const Cluster&) = delete;
    Cluster& operator=(const Cluster&) = delete;

    bool started() const { return _started; }
    int restart() { return script("restart"); }
    // Stops the cluster for good.
    int stop() {
        _started = false;
        return script("stop");
    }
    // Stops it as an immediate shutdown does (SIGQUIT to the postmaster): each
    // backend tells its client so, then ends at once. False when it did not
    // end within a generous bound.
    bool stopImmediately() {
        std::ifstream pidFile(_dir + "/data/postmaster.pid");
        pid_t pid = 0;
        if (!(pidFile >> pid) || pid <= 0 || kill(pid, SIGQUIT) != 0) return false;
        for (int i = 0; i < 600; ++i) {
            if (kill(pid, 0) != 0 && errno == ESRCH) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return false;
    }
    std::string address(const char* application) const {
        return "postgresql:///postgres?host=" + _dir + "&user=postgres&application_name=" + application;
    }

    // The connections the cluster has open for an application.
    int connectionsOf(const char* application) const {
        PGconn* connection = PQconnectdb(address("velloria-restart-count").c_str());
        int count = -1;
        if (PQstatus(connection) == CONNECTION_OK) {
            const char* values[] = {application};
            PGresult* result =
                PQexecParams(connection, "SELECT count(*) FROM pg_stat_activity WHERE application_name = $1", 1,
                             nullptr, values, nullptr, nullptr, 0);
            if (PQresultStatus(result) == PGRES_TUPLES_OK) count = std::atoi(PQgetvalue(result, 0, 0));
            PQclear(result);
        }
        PQfinish(connection);
        return count;
    }

  private:
    int script(const char* action) const {
        const std::string command =
            "bash " + (ge::test::sourceDir() / "scripts" / "postgres-cluster.sh").string() + " " + action + " " + _dir;
        return std::system(command.c_str());
    }

    std::string _dir;
    bool _started = false;
};

// A cluster of the test's own, with the server's database on it.
class PostgresRestartTest : public testing::Test {
  protected:
    void SetUp() override {
        if (postgresAddress().empty()) {
            GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
        }
        cluster = std::make_unique<Cluster>();
        ASSERT_TRUE(cluster->started());
        database = openDatabase(cluster->address(kApplication), 8);
    }

    std::unique_ptr<Cluster> cluster;
    std::unique_ptr<Database> database;
};

// Sends requests at once until the server's pool holds several connections
// to the cluster; false when it never did.
bool fillPool(const Cluster& cluster, int port, const std::string& user) {
    for (int round = 0; round < 50 && cluster.connectionsOf(kApplication) < 4; ++round) {
        std::vector<std::thread> clients;
        for (int i = 0; i < 16; ++i) clients.emplace_back([&] { test::post(port, "/api/getowabi.php", user); });
        for (auto& client : clients) client.join();
    }
    return cluster.connectionsOf(kApplication) >= 4;
}

// After the database server restarts, every pooled connection is dead; each
// request is still answered, none with a server error.
TEST_F(PostgresRestartTest, NoRequestFailsOnceARestartedDatabaseIsBack) {
    int64_t uno = database->registerUser(kUuid);
    ASSERT_EQ(database->addGift({"t", "m", 5, uno}), 1);
    Server server(*database);
    ASSERT_TRUE(server.start());
    const int port = server.port();
    const std::string user = "uno=" + std::to_string(uno) + "&uuid=" + kUuid;

    ASSERT_TRUE(fillPool(*cluster, port, user));

    ASSERT_EQ(cluster->restart(), 0);
    EXPECT_EQ(cluster->connectionsOf(kApplication), 0);
    std::vector<std::string> failures;
    for (int i = 0; i < 40; ++i) {
        Reply reply = i % 2 ? test::post(port, "/api/getowabi.php", user)
                            : test::post(port, "/api/create_user.php",
                                         "uuid=11111111-2222-3333-4444-" + std::to_string(555555555555 + i));
        if (!reply.ok || reply.status != 200) {
            failures.push_back(std::to_string(i) + ": " + std::to_string(reply.status) + " " + reply.body);
        }
    }
    EXPECT_TRUE(failures.empty()) << failures.size() << " of 40 failed, the first " << failures.front();
    server.stop();
}

// While the database server is down, requests fail at once on several
// workers, with 503: no connection can be made, and a later request may
// succeed. Each failure is one whole line of the log: written in one piece,
// whatever else fails at the same moment, and with libpq's reason (which
// spans lines) on that line.
TEST_F(PostgresRestartTest, EachFailureWhileTheDatabaseIsDownIsOneWholeLineOfTheLog) {
    Server server(*database);
    ASSERT_TRUE(server.start());
    const int port = server.port();
    ASSERT_EQ(cluster->stop(), 0);

    constexpr int kRequests = 8;
    std::vector<Reply> replies(kRequests);
    std::vector<std::string> writes;
    {
        StderrWrites log;
        std::vector<std::thread> clients;
        for (int i = 0; i < kRequests; ++i) {
            clients.emplace_back([&, i] {
                replies[static_cast<size_t>(i)] = test::post(
                    port, "/api/create_user.php", "uuid=11111111-2222-3333-4444-55555555555" + std::to_string(i));
            });
        }
        for (auto& client : clients) client.join();
        writes = log.end();
    }
    server.stop();
    for (const Reply& reply : replies) EXPECT_EQ(reply.status, 503) << reply.body;
    EXPECT_EQ(writes.size(), static_cast<size_t>(kRequests));
    const std::string start = "velloria-server: POST /api/create_user.php failed: postgresql: ";
    for (const std::string& line : writes) {
        EXPECT_EQ(line.rfind(start, 0), 0u) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        EXPECT_GT(line.size(), start.size() + 20) << line;
    }
}

// At an immediate shutdown each backend sends its client a warning, which
// libpq hands on as a notice when the server next uses that connection. Each
// is one line of the server's log, as every failure is, not printed by libpq
// on its own. The connection that met it is known lost (libpq found it closed)
// and none can be made again: every request gets 503, the first too.
TEST_F(PostgresRestartTest, TheDatabaseServersNoticesAreLinesOfTheLog) {
    const std::string user = "uno=" + std::to_string(database->registerUser(kUuid)) + "&uuid=" + kUuid;
    Server server(*database);
    ASSERT_TRUE(server.start());
    const int port = server.port();
    ASSERT_TRUE(fillPool(*cluster, port, user));

    std::vector<std::string> writes;
    {
        StderrWrites log;
        ASSERT_TRUE(cluster->stopImmediately());
        for (int i = 0; i < 4; ++i) EXPECT_EQ(test::post(port, "/api/getowabi.php", user).status, 503);
        writes = log.end();
    }
    server.stop();
    bool warned = false;
    for (const std::string& line : writes) {
        EXPECT_EQ(line.rfind("velloria-server: ", 0), 0u) << line;
        EXPECT_EQ(line.find('\n'), line.size() - 1) << line;
        warned = warned || line.find("terminating connection due to immediate shutdown") != std::string::npos;
    }
    EXPECT_TRUE(warned) << "no line tells of the shutdown";
}

}  // namespace
}  // namespace velloria::test
