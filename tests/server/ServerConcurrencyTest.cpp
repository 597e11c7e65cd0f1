#include "server/ServerFixture.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>

#include <arpa/inet.h>

#include <cerrno>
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

// A player's requests that need the database, asked again whenever the server
// answers 503, "database unavailable, try again later", as the game does:
// when many come at once some wait past their deadline for a connection or
// their turn to write (on SQLite one commit at a time, each synced to the
// disk, as slow as the disk is). A registration given up so may have made its
// user: asked again, its UUID gets that number. One is asked again only while
// some other request was served meanwhile, so that a request the server never
// serves fails, and so does any other reply (a 500, a refusal of the gate's,
// none).
class TryAgain {
  public:
    Reply operator()(const std::function<Reply()>& ask) {
        for (;;) {
            const int servedBefore = _served.load();
            Reply reply = ask();
            if (reply.ok && reply.status == 200) ++_served;
            if (!(reply.ok && reply.status == 503 && reply.body == "database unavailable, try again later\n")) {
                return reply;
            }
            if (_served.load() == servedBefore) return reply;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }

  private:
    std::atomic<int> _served{0};
};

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
    TryAgain again;
    std::vector<std::vector<std::string>> numbers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arriveAndWait();
            for (int k = 0; k < kEach; ++k) {
                const std::string body = "uuid=" + uuidFor(t * kEach + k);
                numbers[t].push_back(again([&] { return test::post(port, "/api/create_user.php", body); }).body);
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
    const std::string user = "uno=" + std::to_string(uno) + "&uuid=" + uuidFor(1);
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
// request is answered (a 503 of a request that waited for the database past
// its deadline is asked again, as the game does).
TEST_P(ServerConcurrencyTest, FiveHundredTwelveConnectionsAreAllAnswered) {
    allowManyConnections();
    ServerOptions options;
    options.maxConnectionsPerClient = 0;  // every client here comes from 127.0.0.1
    startServer(options);
    int64_t uno = database->registerUser(uuidFor(100000));
    ASSERT_EQ(database->addGift({"t", "m", 5, uno}), 1);
    constexpr int kClients = 512;
    StartLine start(kClients);
    TryAgain again;
    std::atomic<int> failed{0};
    std::atomic<int> answered{0};
    std::vector<std::thread> threads;
    threads.reserve(kClients);
    for (int i = 0; i < kClients; ++i) {
        threads.emplace_back([&, i] {
            httplib::Client http = client(port);
            http.set_keep_alive(true);
            start.arriveAndWait();
            auto check = [&](const Reply& reply) {
                if (reply.ok && reply.status == 200) {
                    ++answered;
                } else {
                    ++failed;
                }
            };
            const auto post = [&](const char* path, const std::string& body) {
                return again([&] { return toReply(http.Post(path, body, "application/x-www-form-urlencoded")); });
            };
            check(toReply(http.Get("/api/gettime.php")));
            const std::string user = "uno=" + std::to_string(uno) + "&uuid=" + uuidFor(100000);
            check(post("/api/getowabi.php", user));
            check(post("/api/create_user.php", "uuid=" + uuidFor(i)));
            check(post("/api/retowabi.php", user + "&ono=1"));
        });
    }
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(failed.load(), 0);
    EXPECT_EQ(answered.load(), kClients * 4);
    EXPECT_TRUE(database->isGiftReceived(uno, 1));
}

// The longest queue of connections waiting to be taken that the system
// allows (net.core.somaxconn).
int systemsLongestQueue() {
    std::ifstream file("/proc/sys/net/core/somaxconn");
    int most = 0;
    file >> most;
    return most;
}

// The queue of the socket of this process that listens on `port`: how many
// connections it keeps waiting to be taken at most; -1 when there is none.
int listeningQueue(int port) {
    for (int fd = 0; fd < 65536; ++fd) {
        int listening = 0;
        socklen_t size = sizeof listening;
        if (getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &size) != 0 || !listening) continue;
        sockaddr_storage local{};
        size = sizeof local;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &size) != 0 || local.ss_family != AF_INET ||
            ntohs(reinterpret_cast<const sockaddr_in*>(&local)->sin_port) != port) {
            continue;
        }
        // For a listening socket the system tells its longest queue here.
        tcp_info info{};
        size = sizeof info;
        if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return -1;
        return static_cast<int>(info.tcpi_sacked);
    }
    return -1;
}

// A burst of new connections waits in the longest queue the system allows,
// not in a shorter one of the server's choosing.
TEST_P(ServerConcurrencyTest, NewConnectionsWaitInTheLongestQueueTheSystemAllows) {
    startServer();
    ASSERT_GT(systemsLongestQueue(), 0);
    EXPECT_EQ(listeningQueue(port), systemsLongestQueue());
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
    options.requestSeconds = 2;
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

// Sends one byte every `interval` on each socket until `done`, the server has
// closed every one, or the bound has passed; the number the server closed.
int trickle(const std::vector<int>& sockets, const std::string& request, std::chrono::milliseconds interval,
            const std::atomic<bool>& done, std::chrono::seconds bound) {
    std::vector<size_t> sent(sockets.size(), 0);
    std::vector<bool> closed(sockets.size(), false);
    int closedCount = 0;
    auto until = std::chrono::steady_clock::now() + bound;
    while (!done && closedCount < static_cast<int>(sockets.size()) && std::chrono::steady_clock::now() < until) {
        for (size_t i = 0; i < sockets.size(); ++i) {
            if (closed[i]) continue;
            char peek;
            ssize_t waiting = recv(sockets[i], &peek, 1, MSG_DONTWAIT | MSG_PEEK);
            bool gone = waiting == 0 || (waiting < 0 && errno != EAGAIN && errno != EWOULDBLOCK);
            if (!gone && waiting > 0) gone = true;  // a reply (408) comes only as the connection ends
            if (!gone && send(sockets[i], &request[sent[i] % request.size()], 1, MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                errno != EAGAIN) {
                gone = true;
            }
            if (gone) {
                closed[i] = true;
                ++closedCount;
                continue;
            }
            ++sent[i];
        }
        std::this_thread::sleep_for(interval);
    }
    return closedCount;
}

// Hundreds of connections that each send their request a byte at a time, from
// several addresses (each under the per-address cap): a whole request from
// anyone else is still answered, every one of them.
TEST_P(ServerConcurrencyTest, HundredsOfTricklingClientsDoNotStopOthersBeingAnswered) {
    allowManyConnections();
    startServer();
    int64_t uno = database->registerUser(uuidFor(1));
    ASSERT_EQ(database->addGift({"t", "m", 5, uno}), 1);
    constexpr int kTricklers = 300;
    std::vector<int> sockets;
    for (int i = 0; i < kTricklers; ++i) {
        std::string from = "127.0.1." + std::to_string(1 + i / 50);
        int fd = connectFrom(port, from.c_str());
        ASSERT_GE(fd, 0) << "connection " << i << " from " << from;
        sockets.push_back(fd);
    }
    const std::string slow = "POST /api/getowabi.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " +
                             std::string(4000, 'p') + "\r\n\r\n";
    std::atomic<bool> done{false};
    std::thread tricklers([&] { trickle(sockets, slow, std::chrono::milliseconds(500), done, std::chrono::seconds(90)); });
    // Every trickler has sent its first bytes before the others ask.
    std::this_thread::sleep_for(std::chrono::seconds(1));

    // Generous bounds, far below the test's own: on a loaded machine a reply may
    // be slow, but with the trickling connections holding the workers none comes.
    auto ask = [&](auto request) {
        httplib::Client http("127.0.0.1", port);
        http.set_connection_timeout(20);
        http.set_read_timeout(20);
        http.set_write_timeout(20);
        return request(http);
    };
    auto time = ask([](httplib::Client& http) { return http.Get("/api/gettime.php"); });
    auto gift = ask([&](httplib::Client& http) {
        return http.Post("/api/getowabi.php", "uno=" + std::to_string(uno) + "&uuid=" + uuidFor(1),
                         "application/x-www-form-urlencoded");
    });
    auto registration = ask([](httplib::Client& http) {
        return http.Post("/api/create_user.php", "uuid=" + uuidFor(2), "application/x-www-form-urlencoded");
    });
    done = true;
    tricklers.join();
    for (int fd : sockets) close(fd);
    ASSERT_TRUE(time) << "the clock request was not answered";
    EXPECT_EQ(time->status, 200);
    ASSERT_TRUE(gift) << "the gift check was not answered";
    EXPECT_NE(gift->body.find("\"owabi_no\":\"1\""), std::string::npos) << gift->body;
    ASSERT_TRUE(registration) << "the registration was not answered";
    EXPECT_EQ(registration->body, "2");
}

// The deadline is for the whole request: a byte now and then does not keep a
// connection open past it.
TEST_P(ServerConcurrencyTest, ARequestThatTricklesPastItsDeadlineIsCut) {
    ServerOptions options;
    options.requestSeconds = 1;
    options.timeoutSeconds = 1;
    startServer(options);
    int fd = connectFrom(port);
    ASSERT_GE(fd, 0);
    const std::string slow =
        "GET /api/gettime.php HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Padding: " + std::string(4000, 'p') + "\r\n\r\n";
    std::atomic<bool> done{false};
    // A byte every 200 ms: within the one-second pause the server allows between
    // bytes, but the whole head would take over ten minutes.
    int closed = trickle({fd}, slow, std::chrono::milliseconds(200), done, std::chrono::seconds(60));
    EXPECT_EQ(closed, 1) << "the server kept the trickling connection open";
    close(fd);
    EXPECT_EQ(get("/api/gettime.php").status, 200);
}

// Sends `request` on `fd` and reads one reply, up to the end of its body (not
// to the close); the whole reply text, empty when none came within the
// (generous) bound.
std::string askOnce(int fd, const std::string& request) {
    if (send(fd, request.data(), request.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(request.size())) return "";
    std::string reply;
    char buffer[512];
    for (;;) {
        size_t head = reply.find("\r\n\r\n");
        if (head != std::string::npos) {
            size_t length = reply.find("Content-Length: ");
            if (length != std::string::npos && length < head &&
                reply.size() >= head + 4 + std::stoul(reply.substr(length + 16))) {
                return reply;
            }
        }
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 30000) <= 0) return "";
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return "";
        reply.append(buffer, static_cast<size_t>(got));
    }
}

const std::string kClock = "GET /api/gettime.php HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// A connection from `from`, answered once (so the server has counted it) and kept open.
int answeredConnection(int port, const char* from) {
    int fd = connectFrom(port, from);
    if (fd < 0) return fd;
    std::string reply = askOnce(fd, kClock);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
    return fd;
}

TEST_P(ServerConcurrencyTest, ConnectionsFromOneAddressAreCapped) {
    ServerOptions options;
    options.maxConnectionsPerClient = 4;
    options.timeoutSeconds = 120;  // the held connections stay while the test runs
    startServer(options);
    std::vector<int> held;
    for (int i = 0; i < 4; ++i) {
        int fd = answeredConnection(port, "127.0.0.2");
        ASSERT_GE(fd, 0);
        held.push_back(fd);
    }
    const std::string request = "GET /api/gettime.php HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    // A second on, the address's rate (the four at once, then one a second)
    // is not what holds it back: its cap is.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    // A fifth from the same address is turned away at once.
    RawReply fifth = sendRaw(port, request, "127.0.0.2");
    EXPECT_EQ(fifth.status, 503) << fifth.text;
    EXPECT_TRUE(fifth.closed);
    // Others are not.
    RawReply other = sendRaw(port, request, "127.0.0.3");
    EXPECT_EQ(other.status, 200) << other.text;
    // Once one of the four has gone, its address may connect again.
    close(held.back());
    held.pop_back();
    int status = 0;
    for (int attempt = 0; attempt < 300 && status != 200; ++attempt) {
        status = sendRaw(port, request, "127.0.0.2").status;
        if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    EXPECT_EQ(status, 200);
    for (int fd : held) close(fd);
}

// A client that uses every connection its address may have gets a new one as
// soon as the server has closed one of them: when it has the reply that says
// so, before it has closed its own end.
TEST_P(ServerConcurrencyTest, AClientAtItsCapMayConnectAgainAsSoonAsTheServerCloses) {
    ServerOptions options;
    options.maxConnectionsPerClient = 4;
    options.timeoutSeconds = 120;  // the held connections stay while the test runs
    startServer(options);
    std::vector<int> held;
    for (int i = 0; i < 4; ++i) {
        int fd = answeredConnection(port, "127.0.0.2");
        ASSERT_GE(fd, 0);
        held.push_back(fd);
    }
    const struct {
        const char* what;
        std::string request;
        int status;
    } endings[] = {
        {"the client asks to close", "GET /api/gettime.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", 200},
        {"an HTTP/1.0 request", "GET /api/gettime.php HTTP/1.0\r\n\r\n", 200},
        {"a refused request", "GET /api/gettime.php HTTP/1.1\r\nHost: x\r\nX-Note: a\nb\r\n\r\n", 400},
        {"an unreadable request line", "GET /api/gettime.php HTTP/2.0\r\nHost: x\r\n\r\n", 400},
    };
    for (int round = 0; round < 5; ++round) {
        for (const auto& ending : endings) {
            std::string last = askOnce(held.front(), ending.request);
            EXPECT_EQ(last.rfind("HTTP/1.1 " + std::to_string(ending.status), 0), 0u) << ending.what << ": " << last;
            EXPECT_NE(last.find("Connection: close"), std::string::npos) << ending.what << ": " << last;
            // At once, with the old connection still open at this end.
            int again = connectFrom(port, "127.0.0.2");
            ASSERT_GE(again, 0);
            std::string reply = askOnce(again, kClock);
            EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << ending.what << ", round " << round << ": " << reply;
            close(held.front());
            held.erase(held.begin());
            held.push_back(again);
        }
    }
    // The hundredth request on a connection is its last, too.
    for (int i = 1; i < 99; ++i) ASSERT_EQ(askOnce(held.front(), kClock).rfind("HTTP/1.1 200", 0), 0u) << i;
    std::string hundredth = askOnce(held.front(), kClock);
    EXPECT_NE(hundredth.find("Connection: close"), std::string::npos) << hundredth;
    int again = connectFrom(port, "127.0.0.2");
    ASSERT_GE(again, 0);
    held.push_back(again);
    EXPECT_EQ(askOnce(again, kClock).rfind("HTTP/1.1 200", 0), 0u);
    for (int fd : held) close(fd);
}

// The test's database, with registrations held until the test lets them go:
// a registration then keeps its worker for as long as the test likes.
class HeldRegistrations : public Database {
  public:
    explicit HeldRegistrations(Database& inner) : _inner(inner) {}

    int64_t registerUser(const std::string& uuid) override {
        {
            std::unique_lock<std::mutex> lock(_mutex);
            _most = std::max(_most, ++_held);
            _changed.notify_all();
            _changed.wait(lock, [this] { return _open; });
            --_held;
        }
        return _inner.registerUser(uuid);
    }
    // Waits (within a generous bound) until `count` registrations are held.
    bool waitHeld(int count) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(60), [&] { return _held >= count; });
    }
    void open() {
        std::lock_guard<std::mutex> lock(_mutex);
        _open = true;
        _changed.notify_all();
    }
    // The most registrations held at once.
    int most() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _most;
    }

    std::optional<int64_t> findUser(const std::string& uuid) override { return _inner.findUser(uuid); }
    bool userExists(int64_t uno) override { return _inner.userExists(uno); }
    std::optional<Gift> oldestPendingGift(int64_t uno) override { return _inner.oldestPendingGift(uno); }
    bool receiveGift(int64_t uno, int64_t gift) override { return _inner.receiveGift(uno, gift); }
    bool isGiftReceived(int64_t uno, int64_t gift) override { return _inner.isGiftReceived(uno, gift); }
    std::optional<Gift> oldestPendingGiftOf(int64_t uno, const std::string& uuid) override {
        return _inner.oldestPendingGiftOf(uno, uuid);
    }
    bool receiveGiftOf(int64_t uno, const std::string& uuid, int64_t gift) override {
        return _inner.receiveGiftOf(uno, uuid, gift);
    }
    int64_t addGift(const NewGift& gift) override { return _inner.addGift(gift); }
    bool isMaintenance() override { return _inner.isMaintenance(); }
    void setMaintenance(bool on) override { _inner.setMaintenance(on); }
    std::string describe() const override { return _inner.describe(); }
    size_t descriptorsToOpen() const override { return _inner.descriptorsToOpen(); }

  private:
    Database& _inner;
    std::mutex _mutex;
    std::condition_variable _changed;
    int _held = 0;
    int _most = 0;
    bool _open = false;
};

// One address sends more slow requests (registrations that the database holds)
// than the server has workers; another address is still answered meanwhile,
// because the first holds no more than its share of the workers.
TEST_P(ServerConcurrencyTest, OneAddressFloodingSlowRequestsDoesNotStarveAnother) {
    int64_t uno = database->registerUser(uuidFor(1));
    ASSERT_EQ(database->addGift({"t", "m", 5, uno}), 1);
    HeldRegistrations held(*database);
    ServerOptions options;
    options.threads = 4;
    Server flooded(held, options);
    ASSERT_TRUE(flooded.start());
    const int served = flooded.port();

    constexpr int kFlood = 12;
    std::atomic<int> answered{0};
    std::vector<Reply> replies(kFlood);
    std::vector<std::thread> flood;
    for (int i = 0; i < kFlood; ++i) {
        flood.emplace_back([&, i] {
            replies[static_cast<size_t>(i)] = test::post(served, "/api/create_user.php", "uuid=" + uuidFor(1000 + i));
            ++answered;
        });
    }
    EXPECT_TRUE(held.waitHeld(2));
    // The other address asks while the flood's registrations hold their workers.
    RawReply time = sendRaw(served, "GET /api/gettime.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                            "127.0.0.2");
    const std::string body = "uno=" + std::to_string(uno) + "&uuid=" + uuidFor(1);
    RawReply gift = sendRaw(served,
                            "POST /api/getowabi.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\nContent-Type: "
                            "application/x-www-form-urlencoded\r\nContent-Length: " +
                                std::to_string(body.size()) + "\r\n\r\n" + body,
                            "127.0.0.2");
    EXPECT_EQ(answered.load(), 0) << "the flood was answered before the other address";
    EXPECT_LE(held.most(), 2) << "one address held more than half of the four workers";
    held.open();
    for (auto& thread : flood) thread.join();
    EXPECT_EQ(time.status, 200) << time.text;
    EXPECT_EQ(gift.status, 200) << gift.text;
    EXPECT_NE(gift.text.find("\"owabi_no\":\"1\""), std::string::npos) << gift.text;
    std::set<std::string> numbers;
    for (const Reply& reply : replies) {
        EXPECT_EQ(reply.status, 200) << reply.body;
        numbers.insert(reply.body);
    }
    EXPECT_EQ(numbers.size(), static_cast<size_t>(kFlood));
    flooded.stop();
}

// Two addresses ask for the credit page with thousands of ranges, each the
// whole page, on connections whose clients never read. A third address is
// still answered at once, every reply is the page itself, and the server's
// memory stays flat.
TEST_P(ServerConcurrencyTest, ClientsThatNeverReadNeitherStarveOthersNorSwellTheirReplies) {
    ServerOptions options;
    options.threads = 8;
    // The attackers' connections, which read their replies only at the end,
    // are not reset for taking nothing while the test runs.
    options.timeoutSeconds = 120;
    startServer(options);
    const std::string line = "GET /support/credit.html HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const RawReply plain = sendRaw(port, line + "Connection: close\r\n\r\n", "127.0.0.3");
    const ParsedReply page = parseReply(plain.text);
    ASSERT_EQ(page.status, 200) << plain.text;
    std::string ranges = "Range: bytes=0-";
    while (line.size() + ranges.size() + 8 < Server::kMaxHeadBytes) ranges += ",0-";
    const std::string attack = line + ranges + "\r\n\r\n";
    const size_t before = residentBytes();

    constexpr int kRequestsEach = 3;
    std::vector<int> attackers;
    // Closed however the test ends, so that no write of the server waits on them.
    struct Closer {
        std::vector<int>& sockets;
        ~Closer() {
            for (int fd : sockets) close(fd);
            sockets.clear();
        }
    } closer{attackers};
    for (const char* from : {"127.0.0.1", "127.0.0.2"}) {
        for (int i = 0; i < options.threads; ++i) {
            int fd = connectFrom(port, from, 1);
            ASSERT_GE(fd, 0) << from;
            attackers.push_back(fd);
            std::string requests;
            for (int k = 0; k < kRequestsEach; ++k) requests += attack;
            ASSERT_EQ(send(fd, requests.data(), requests.size(), MSG_NOSIGNAL), static_cast<ssize_t>(requests.size()));
        }
    }
    // As many of their connections as the server has workers have the start
    // of a reply.
    auto begun = [&] {
        int count = 0;
        for (int fd : attackers) {
            char first;
            if (recv(fd, &first, 1, MSG_PEEK | MSG_DONTWAIT) > 0) ++count;
        }
        return count;
    };
    for (int i = 0; i < 6000 && begun() < options.threads; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_GE(begun(), options.threads);

    RawReply honest = sendRaw(port, line + "Connection: close\r\n\r\n", "127.0.0.3");
    EXPECT_EQ(honest.status, 200) << "the third address was not answered while the others' replies waited";
    EXPECT_EQ(parseReply(honest.text).body, page.body);
    // A generous margin: the replies of the attack, had each been as large as
    // what it asked for, would come to hundreds of megabytes.
    constexpr size_t kMargin = 48u << 20;
    const size_t during = residentBytes();
    EXPECT_LT(during, before + kMargin) << (during - before) / 1024 << " KiB more during the attack";

    for (int fd : attackers) {
        std::string received;
        for (int k = 0; k < kRequestsEach; ++k) {
            ParsedReply reply = readReply(fd, received, 2 * plain.text.size());
            ASSERT_EQ(reply.status, 200) << "reply " << k
                                         << " is larger than the page, or did not come: " << received.substr(0, 300);
            EXPECT_EQ(reply.body, page.body);
            EXPECT_FALSE(reply.has("Content-Range")) << reply.head;
        }
    }
    for (int fd : attackers) close(fd);
    attackers.clear();
    const size_t after = residentBytes();
    EXPECT_LT(after, before + kMargin) << (after - before) / 1024 << " KiB more after it";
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
