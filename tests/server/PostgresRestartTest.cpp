// The server across a restart of its PostgreSQL server, on a cluster of the
// test's own: restarting the shared test cluster would cut the connections of
// the tests running beside it.
#include "server/ServerFixture.h"

#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

namespace velloria::test {
namespace {

const char* const kApplication = "velloria-restart-test";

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

// After the database server restarts, every pooled connection is dead; each
// request is still answered, none with a server error.
TEST(PostgresRestartTest, NoRequestFailsOnceARestartedDatabaseIsBack) {
    if (postgresAddress().empty()) {
        GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    }
    Cluster cluster;
    ASSERT_TRUE(cluster.started());
    std::unique_ptr<Database> database = openDatabase(cluster.address(kApplication), 8);
    const std::string uuid = "0A1B2C3D-4E5F-6789-ABCD-EF0123456789";
    int64_t uno = database->registerUser(uuid);
    ASSERT_EQ(database->addGift({"t", "m", 5, uno}), 1);
    Server server(*database);
    ASSERT_TRUE(server.start());
    const int port = server.port();
    const std::string user = "uno=" + std::to_string(uno) + "&uuid=" + uuid;

    // Requests at once until the pool holds several connections.
    for (int round = 0; round < 50 && cluster.connectionsOf(kApplication) < 4; ++round) {
        std::vector<std::thread> clients;
        for (int i = 0; i < 16; ++i) clients.emplace_back([&] { test::post(port, "/api/getowabi.php", user); });
        for (auto& client : clients) client.join();
    }
    ASSERT_GE(cluster.connectionsOf(kApplication), 4);

    ASSERT_EQ(cluster.restart(), 0);
    EXPECT_EQ(cluster.connectionsOf(kApplication), 0);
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

}  // namespace
}  // namespace velloria::test
