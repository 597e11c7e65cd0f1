// Clients that never read their replies, on a network that buffers as a real
// link does (a private network whose loopback has MTU 1500): each of their
// connections has a 1 KiB receive buffer and sends a dozen requests for the
// credit page at once. A client elsewhere is still answered, the clients of
// one IPv6 /64 are one client under the cap, and the /64s of one /48 together
// hold the connections of 16 clients.
#include "server/PrivateNetwork.h"
#include "server/ServerFixture.h"

#include <sys/socket.h>

#include <cstdio>
#include <vector>

namespace velloria::test {
namespace {

using ServerSlowReaderTest = BackendTest;

constexpr int kRequestsEach = 12;
constexpr int kConnectionsEach = 16;

struct Attack {
    const char* what;
    const char* listen;  // the server's listening address
    std::vector<std::string> from;
    const char* honest;  // a client elsewhere
    // The server's cap per client; 0 for the usual one.
    int cap;
    // The attacking addresses are one client (one /64), or one site (one /48):
    // beyond this many connections the server turns theirs away; 0 when every
    // connection is answered.
    size_t mostAnswered;
    const char* counted;  // what the server counts wrongly when more are answered
};

// What came first on each connection: the status of its first reply, 0 when
// the server closed it without one or nothing came within the (generous) bound.
std::vector<int> firstStatuses(const std::vector<int>& sockets) {
    std::vector<int> statuses(sockets.size(), -1);
    size_t pending = sockets.size();
    for (int round = 0; round < 3000 && pending > 0; ++round) {
        for (size_t i = 0; i < sockets.size(); ++i) {
            if (statuses[i] >= 0) continue;
            char start[13] = {};
            ssize_t got = recv(sockets[i], start, 12, MSG_PEEK | MSG_DONTWAIT);
            if (got == 12 || got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                statuses[i] = got == 12 && std::string(start, 9) == "HTTP/1.1 " ? std::atoi(start + 9) : 0;
                --pending;
            }
        }
        if (pending > 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    for (int& status : statuses) status = std::max(status, 0);
    return statuses;
}

void withstand(Database& database, const Attack& attack) {
    ServerOptions options;
    options.host = attack.listen;
    // The write limit does not end the attacking connections while the test
    // runs: what is checked is that they hold nothing a client elsewhere needs.
    options.timeoutSeconds = 60;
    if (attack.cap > 0) options.maxConnectionsPerClient = attack.cap;
    Server server(database, options);
    ASSERT_TRUE(server.start());
    const int port = server.port();
    const std::string line = "GET /support/credit.html HTTP/1.1\r\nHost: x\r\n";
    const RawReply plain = sendRaw(port, line + "Connection: close\r\n\r\n", attack.honest);
    const ParsedReply page = parseReply(plain.text);
    ASSERT_EQ(page.status, 200) << plain.text;
    const size_t before = memoryInUse();

    std::string requests;
    for (int k = 0; k < kRequestsEach; ++k) requests += line + "\r\n";
    std::vector<int> attackers;
    // Closed however the test ends, so that the server's stop waits on none of them.
    struct Closer {
        std::vector<int>& sockets;
        ~Closer() {
            for (int fd : sockets) close(fd);
        }
    } closer{attackers};
    for (const std::string& from : attack.from) {
        for (int i = 0; i < kConnectionsEach; ++i) {
            int fd = connectFrom(port, from.c_str(), 1024);
            ASSERT_GE(fd, 0) << from;
            attackers.push_back(fd);
            // A connection turned away may be reset before all of it is sent.
            send(fd, requests.data(), requests.size(), MSG_NOSIGNAL);
        }
    }
    const std::vector<int> statuses = firstStatuses(attackers);
    size_t answered = 0;
    size_t unanswered = 0;
    for (int status : statuses) {
        answered += status == 200;
        unanswered += status == 0;
    }
    ASSERT_EQ(unanswered, 0u) << "connections that got neither a reply nor a refusal: the server's workers wait "
                                 "on clients that do not read";
    if (attack.mostAnswered > 0) {
        EXPECT_GE(answered, 1u);
        EXPECT_LE(answered, attack.mostAnswered) << attack.counted;
    } else {
        EXPECT_EQ(answered, attackers.size()) << "addresses of their own were counted as one client";
    }

    for (const char* path : {"/support/credit.html", "/api/gettime.php", "/support/credit.html"}) {
        RawReply reply =
            sendRaw(port, std::string("GET ") + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", attack.honest);
        ASSERT_EQ(reply.status, 200) << path << " was not answered while the attackers' replies waited";
        if (std::string(path) == "/support/credit.html") {
            EXPECT_EQ(parseReply(reply.text).body, page.body);
        }
    }
    const size_t during = memoryInUse();
    EXPECT_LT(during, before + (64u << 20)) << (during - before) / 1024 << " KiB more during the attack";
}

// On a link's buffering a worker that waited for such clients to take their
// replies would wait out the write limit, and a score of addresses would hold
// every worker; their replies wait in the gate instead, one per connection.
TEST_P(ServerSlowReaderTest, ClientsThatNeverReadStarveNobody) {
    allowManyConnections();
    const std::vector<std::string> ipv4 = numbered("127.0.1.%d", 48);
    const std::vector<std::string> oneClient = numbered("2001:db8:1:2::%x", 32);
    // A /64 each.
    const std::vector<std::string> oneSite = numbered("2001:db8:5:%x::1", 32);
    const int sixtyFour = ServerOptions().maxConnectionsPerClient;
    const Attack attacks[] = {
        {"48 IPv4 addresses", "127.0.0.1", ipv4, "127.0.0.2", 0, 0, ""},
        {"48 IPv4 addresses to a server on every IPv6 and IPv4 address", "::", ipv4, "127.0.0.2", 0, 0, ""},
        {"32 addresses of one /64", "::", oneClient, "2001:db8:1:3::1", 0, static_cast<size_t>(sixtyFour),
         "the addresses of one /64 were counted as clients of their own"},
        // Two connections for each /64, so 32 for the /48.
        {"32 /64s of one /48", "::", oneSite, "2001:db8:6::1", 2, 2 * Server::kClientsPerSite,
         "the /64s of one /48 were counted as sites of their own"},
    };
    std::vector<std::string> ipv6 = oneClient;
    ipv6.insert(ipv6.end(), oneSite.begin(), oneSite.end());
    ipv6.push_back("2001:db8:1:3::1");
    ipv6.push_back("2001:db8:6::1");
    std::string why = inPrivateNetwork(ipv6, [&] {
        for (const Attack& attack : attacks) {
            SCOPED_TRACE(attack.what);
            withstand(*database, attack);
        }
    });
    if (!why.empty()) {
        GTEST_SKIP() << "no private network for the test (" << why << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(Databases, ServerSlowReaderTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

}  // namespace
}  // namespace velloria::test
