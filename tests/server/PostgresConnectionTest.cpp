// What a PostgreSQL connection's socket is given: TCP keepalives that end a
// connection whose host is gone, without ending a quiet, live one over a
// packet or two lost on the way.
#include "PostgresConnection.h"
#include "server/PostgresRelay.h"
#include "server/ServerFixture.h"

#include <netinet/tcp.h>
#include <sys/socket.h>

#include <map>
#include <ostream>
#include <string>

namespace velloria::test {
namespace {

// The socket options a connection to the test cluster is given, through the
// relay (TCP: libpq gives a Unix socket none). In what a case expects, -1
// is whatever the system has.
struct SocketOptions {
    int keepalive = -1;
    int idle = -1;
    int interval = -1;
    int count = -1;
    int userTimeoutMs = -1;
    // Whether `seen` has what this expects.
    bool matches(const SocketOptions& seen) const {
        const auto same = [](int expected, int value) { return expected == -1 || expected == value; };
        return same(keepalive, seen.keepalive) && same(idle, seen.idle) && same(interval, seen.interval) &&
               same(count, seen.count) && same(userTimeoutMs, seen.userTimeoutMs);
    }
};

std::ostream& operator<<(std::ostream& out, const SocketOptions& options) {
    return out << "keepalive " << options.keepalive << ", idle " << options.idle << " s, interval "
               << options.interval << " s, count " << options.count << ", user timeout " << options.userTimeoutMs
               << " ms";
}

SocketOptions optionsOf(int socket) {
    SocketOptions options;
    const auto read = [&](int level, int name, int& into) {
        socklen_t size = sizeof into;
        if (getsockopt(socket, level, name, &into, &size) != 0) into = -1;
    };
    read(SOL_SOCKET, SO_KEEPALIVE, options.keepalive);
    read(IPPROTO_TCP, TCP_KEEPIDLE, options.idle);
    read(IPPROTO_TCP, TCP_KEEPINTVL, options.interval);
    read(IPPROTO_TCP, TCP_KEEPCNT, options.count);
    read(IPPROTO_TCP, TCP_USER_TIMEOUT, options.userTimeoutMs);
    return options;
}

struct OptionsCase {
    const char* name;
    // Added to the address.
    const char* address;
    SocketOptions expected;
};

void PrintTo(const OptionsCase& options, std::ostream* out) {
    *out << options.name;
}

class PostgresSocketTest : public testing::TestWithParam<OptionsCase> {};

TEST_P(PostgresSocketTest, AConnectionsSocketHasTheKeepalivesItIsGiven) {
    if (postgresAddress().empty()) {
        GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
    }
    SilentRelay relay(clusterSocket());
    ASSERT_GT(relay.port(), 0);
    const std::string address = throughRelay(postgresAddress(), relay) + GetParam().address;
    const auto connector = std::make_shared<PostgresConnector>(address, "the test cluster", 1);
    const std::unique_ptr<PostgresConnection> connection =
        connector->connect(PostgresConnector::Clock::now() + std::chrono::seconds(30));
    ASSERT_TRUE(connection);
    const SocketOptions seen = optionsOf(connection->socket());
    EXPECT_TRUE(GetParam().expected.matches(seen)) << "expected " << GetParam().expected << ", seen " << seen;
}

// Unless the address says otherwise, the system looks whether the database
// host is still there once a connection has been quiet for 10 s, every 5 s.
// With a user timeout set, Linux ends the connection at the first look that
// finds a probe unanswered once the peer has been quiet that long: it is
// longer than the third probe's time, so that a live connection that lost two
// probes is still there when the third is answered, and a connection whose
// host is gone ends at the look after the third (25 s of quiet).
INSTANTIATE_TEST_SUITE_P(
    Addresses, PostgresSocketTest,
    testing::Values(OptionsCase{"Defaults", "", SocketOptions{1, 10, 5, 3, 25000}},
                    OptionsCase{"OwnKeepalives",
                                "&keepalives_idle=30&keepalives_interval=7&keepalives_count=6&tcp_user_timeout=90000",
                                SocketOptions{1, 30, 7, 6, 90000}},
                    OptionsCase{"OwnUserTimeoutOnly", "&tcp_user_timeout=40000", SocketOptions{1, 10, 5, 3, 40000}},
                    // libpq sets the user timeout only beside keepalives.
                    OptionsCase{"NoKeepalives", "&keepalives=0", SocketOptions{0, -1, -1, -1, 0}}),
    [](const testing::TestParamInfo<OptionsCase>& info) { return std::string(info.param.name); });

// The defaults' own rule, whatever their values: two probes lost in a row
// leave a quiet, live connection open, and one whose host is gone ends
// within 30 s.
TEST(PostgresSocketDefaults, AQuietConnectionOutlivesTwoLostProbesAndOneWhoseHostIsGoneEndsWithin30s) {
    std::map<std::string, int> value;
    for (const auto& [keyword, text] : PostgresConnector::defaults()) value[keyword] = std::stoi(text);
    ASSERT_EQ(value["keepalives"], 1);
    const int idle = value["keepalives_idle"];
    const int interval = value["keepalives_interval"];
    const int count = value["keepalives_count"];
    const int userTimeoutMs = value["tcp_user_timeout"];
    // At the look when the third probe goes, after two lost: quiet for
    // idle + 2 intervals.
    EXPECT_GT(userTimeoutMs, (idle + 2 * interval) * 1000);
    // The connection ends at the first look once quiet for the user timeout.
    EXPECT_LE(userTimeoutMs, 30000);
    // Where the user timeout is not heeded, the probes' count ends it: no
    // sooner than the third lost.
    EXPECT_GE(count, 3);
}

}  // namespace
}  // namespace velloria::test
