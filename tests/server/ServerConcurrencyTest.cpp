#include "server/ServerFixture.h"

#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>

#include <arpa/inet.h>

#include <condition_variable>
#include <cstdio>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <thread>
#include <vector>

namespace velloria::test {
namespace {

std::string uuidFor(int n) {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-0000-4000-8000-%012X", n, n * 7);
    return text;
}

// Lets a group of threads start their requests together.
class StartLine {
  public:
    explicit StartLine(int count) : _waiting(count) {}
    void arriveAndWait() {
        std::unique_lock<std::mutex> lock(_mutex);
        if (--_waiting == 0) _go.notify_all();
        _go.wait(lock, [this] { return _waiting <= 0; });
    }

  private:
    std::mutex _mutex;
    std::condition_variable _go;
    int _waiting;
};

// Raises the open-file limit to what the system allows: both ends of hundreds of
// connections live in this process.
void allowManyConnections() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

using ServerConcurrencyTest = BackendTest;

TEST_P(ServerConcurrencyTest, RacingRegistrationsOfOneUuidMakeOneUserAcrossServers) {
    startServer();
    // A second server process on the same database, as behind a load balancer.
    std::unique_ptr<Database> secondDatabase = store->open();
    Server second(*secondDatabase);
    ASSERT_TRUE(second.start());

    constexpr int kThreads = 48;
    const std::string uuid = uuidFor(77);
    StartLine start(kThreads);
    std::vector<Reply> replies(kThreads);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arriveAndWait();
            replies[i] = test::post(i % 2 ? second.port() : port, "/api/create_user.php", "uuid=" + uuid);
        });
    }
    for (auto& thread : threads) thread.join();
    second.stop();

    std::optional<int64_t> stored = database->findUser(uuid);
    ASSERT_TRUE(stored.has_value());
    for (const Reply& reply : replies) {
        ASSERT_TRUE(reply.ok);
        EXPECT_EQ(reply.status, 200) << reply.body;
        EXPECT_EQ(reply.body, std::to_string(*stored));
    }
}

TEST_P(ServerConcurrencyTest, ManyInstallationsRegisteringAtOnceGetDistinctNumbers) {
    startServer();
    constexpr int kThreads = 32;
    constexpr int kEach = 4;
    StartLine start(kThreads);
    std::vector<std::vector<std::string>> numbers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arriveAndWait();
            for (int k = 0; k < kEach; ++k) {
                numbers[t].push_back(test::post(port, "/api/create_user.php", "uuid=" + uuidFor(t * kEach + k)).body);
            }
        });
    }
    for (auto& thread : threads) thread.join();
    std::set<std::string> distinct;
    for (int t = 0; t < kThreads; ++t) {
        for (int k = 0; k < kEach; ++k) {
            const std::string& number = numbers[t][k];
            EXPECT_GT(std::atoll(number.c_str()), 0) << number;
            EXPECT_EQ(number, std::to_string(database->findUser(uuidFor(t * kEach + k)).value_or(-1)));
            distinct.insert(number);
        }
    }
    EXPECT_EQ(distinct.size(), static_cast<size_t>(kThreads * kEach));
}

TEST_P(ServerConcurrencyTest, RacingReceiptsMarkAGiftReceivedOnce) {
    int64_t uno = database->registerUser(uuidFor(1));
    ASSERT_EQ(database->addGift({"first", "m", 10, uno}), 1);
    ASSERT_EQ(database->addGift({"second", "m", 20, uno}), 1);
    std::unique_ptr<Database> secondDatabase = store->open();
    constexpr int kThreads = 32;
    StartLine start(kThreads);
    std::atomic<int> marked{0};
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arriveAndWait();
            Database& db = i % 2 ? *secondDatabase : *database;
            if (db.receiveGift(uno, 1)) ++marked;
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(marked.load(), 1);
    EXPECT_TRUE(database->isGiftReceived(uno, 1));
    ASSERT_TRUE(database->oldestPendingGift(uno).has_value());
    EXPECT_EQ(database->oldestPendingGift(uno)->title, "second");
}

TEST_P(ServerConcurrencyTest, GiftChecksDuringReceiptsSeeOneGiftOrTheNext) {
    startServer();
    int64_t uno = database->registerUser(uuidFor(1));
    ASSERT_EQ(database->addGift({"first", "m", 10, uno}), 1);
    ASSERT_EQ(database->addGift({"second", "m", 20, uno}), 1);
    constexpr int kThreads = 32;
    StartLine start(kThreads);
    std::vector<std::string> seen(kThreads);
    std::vector<std::thread> threads;
    const std::string user = "uno=" + std::to_string(uno);
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            start.arriveAndWait();
            if (i % 2) {
                EXPECT_EQ(test::post(port, "/api/retowabi.php", user + "&ono=1").status, 200);
            } else {
                seen[i] = test::post(port, "/api/getowabi.php", user).body;
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int i = 0; i < kThreads; i += 2) {
        picojson::value parsed;
        ASSERT_EQ(picojson::parse(parsed, seen[i]), "") << seen[i];
        std::string number = parsed.get<picojson::array>().at(0).get("owabi_no").get<std::string>();
        EXPECT_TRUE(number == "1" || number == "2") << seen[i];
    }
    EXPECT_EQ(database->oldestPendingGift(uno)->number, 2);
}

// Five hundred and twelve clients, each on its own connection, all at once: every
// request is answered.
TEST_P(ServerConcurrencyTest, FiveHundredTwelveConnectionsAreAllAnswered) {
    allowManyConnections();
    startServer();
    int64_t uno = database->registerUser(uuidFor(100000));
    ASSERT_EQ(database->addGift({"t", "m", 5, uno}), 1);
    constexpr int kClients = 512;
    StartLine start(kClients);
    std::atomic<int> failed{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    threads.reserve(kClients);
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client http = client(port);
            http.set_keep_alive(true);
            start.arriveAndWait();
            auto check = [&](const httplib::Result& result) {
                if (result && result->status == 200) {
                    ++answered;
                } else {
                    ++failed;
                }
            };
            check(http.Get("/api/gettime.php"));
            check(http.Post("/api/getowabi.php", "uno=" + std::to_string(uno), "application/x-www-form-urlencoded"));
            check(http.Post("/api/create_user.php", "uuid=" + uuidFor(i), "application/x-www-form-urlencoded"));
            check(http.Post("/api/retowabi.php", "uno=" + std::to_string(uno) + "&ono=1",
                            "application/x-www-form-urlencoded"));
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(answered.load(), kClients * 4);
    EXPECT_TRUE(database->isGiftReceived(uno, 1));
}

// Opens a connection to the server and sends the start of a request.
int stalledClient(int port, const std::string& start) {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return -1;
    }
    send(fd, start.data(), start.size(), MSG_NOSIGNAL);
    return fd;
}

// True when the server closes the connection (within a generous bound).
bool closedByServer(int fd) {
    char buffer[512];
    for (int i = 0; i < 600; ++i) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 100) > 0) {
            ssize_t got = recv(fd, buffer, sizeof buffer, 0);
            if (got <= 0) return true;
        }
    }
    return false;
}

TEST_P(ServerConcurrencyTest, StalledClientsAreDroppedAndOthersStillServed) {
    ServerOptions options;
    options.timeoutSeconds = 1;
    options.threads = 4;
    startServer(options);
    const std::string uuid = uuidFor(5);
    const std::string starts[] = {
        "",                                           // connects and says nothing
        "POST /api/create_user.php HTTP/1.1\r\nHo",   // stops inside the head
        "POST /api/create_user.php HTTP/1.1\r\nHost: x\r\nContent-Length: 41\r\n\r\nuuid=" + uuid.substr(0, 10),
    };
    std::vector<int> stalled;
    for (const std::string& start : starts) {
        int fd = stalledClient(port, start);
        ASSERT_GE(fd, 0);
        stalled.push_back(fd);
    }
    // One worker is still free for everyone else.
    EXPECT_EQ(get("/api/gettime.php").status, 200);
    for (int fd : stalled) {
        EXPECT_TRUE(closedByServer(fd));
        close(fd);
    }
    EXPECT_FALSE(database->findUser(uuid).has_value());
    EXPECT_EQ(post("/api/create_user.php", "uuid=" + uuid).status, 200);
}

// The listening sockets of this process for a port, from the kernel's table, as
// "address:port" in its hexadecimal notation.
std::vector<std::string> listeners(int port) {
    std::vector<std::string> found;
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);
    char portHex[8];
    std::snprintf(portHex, sizeof portHex, "%04X", port);
    while (std::getline(table, line)) {
        std::istringstream fields(line);
        std::string slot, local, remote, state;
        fields >> slot >> local >> remote >> state;
        if (state == "0A" && local.substr(local.find(':') + 1) == portHex) found.push_back(local);
    }
    return found;
}

TEST_P(ServerConcurrencyTest, ListensOnLoopbackUnlessToldOtherwise) {
    startServer();
    std::vector<std::string> found = listeners(port);
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].substr(0, 8), "0100007F");
    server->stop();

    ServerOptions everywhere;
    everywhere.host = "0.0.0.0";
    startServer(everywhere);
    ASSERT_EQ(listeners(port).size(), 1u);
    EXPECT_EQ(listeners(port).at(0).substr(0, 8), "00000000");
    EXPECT_EQ(get("/api/gettime.php").status, 200);
}

INSTANTIATE_TEST_SUITE_P(Databases, ServerConcurrencyTest, testing::Values(Backend::Sqlite, Backend::Postgres),
                         backendName);

}  // namespace
}  // namespace velloria::test
