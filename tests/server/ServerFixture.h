#pragma once

#include "Database.h"
#include "OpenDatabase.h"
#include "Server.h"
#include "server/LoadClients.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>
#include <httplib.h>
#include <picojson.h>
#include <libpq-fe.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace velloria::test {

enum class Backend { Sqlite, Postgres };

inline std::string backendName(const testing::TestParamInfo<Backend>& info) {
    return info.param == Backend::Sqlite ? "SQLite" : "PostgreSQL";
}

// The test cluster's address, from the test command (scripts/postgres-cluster.sh); empty when none.
inline std::string postgresAddress() {
    const char* address = std::getenv("VELLORIA_TEST_POSTGRES");
    return address ? address : "";
}

// An empty store of its own for one test: a SQLite file in a new temporary
// folder, or a new schema in the test cluster, dropped afterwards.
class Store {
  public:
    explicit Store(Backend backend) : _backend(backend) {
        static std::atomic<int> counter{0};
        if (backend == Backend::Sqlite) {
            _address = (ge::test::makeTempDir("server-store") / "server.db").string();
            return;
        }
        _schema = "t_" + std::to_string(getpid()) + "_" + std::to_string(++counter);
        admin("CREATE SCHEMA " + _schema);
        std::string base = postgresAddress();
        _address = base + (base.find('?') == std::string::npos ? "?" : "&") + "options=-csearch_path%3D" + _schema;
    }
    ~Store() {
        if (!_schema.empty()) admin("DROP SCHEMA " + _schema + " CASCADE");
    }
    Store(const Store&) = delete;
    Store& operator=(const Store&) = delete;

    // What the program's --database takes.
    const std::string& address() const { return _address; }
    // The test cluster's schema that holds its tables (empty for SQLite).
    const std::string& schema() const { return _schema; }
    std::unique_ptr<Database> open(size_t connections = 8) const { return openDatabase(_address, connections); }

  private:
    static void admin(const std::string& sql) {
        PGconn* connection = PQconnectdb(postgresAddress().c_str());
        ASSERT_EQ(PQstatus(connection), CONNECTION_OK) << PQerrorMessage(connection);
        PGresult* result = PQexec(connection, sql.c_str());
        EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(connection);
        PQclear(result);
        PQfinish(connection);
    }

    Backend _backend;
    std::string _address;
    std::string _schema;
};

struct Reply {
    bool ok = false;  // a reply arrived
    int status = 0;
    std::string body;
};

inline Reply toReply(const httplib::Result& result) {
    Reply reply;
    if (!result) return reply;
    reply.ok = true;
    reply.status = result->status;
    reply.body = result->body;
    return reply;
}

inline httplib::Client client(int port) {
    httplib::Client http("127.0.0.1", port);
    http.set_connection_timeout(30);
    http.set_read_timeout(60);
    http.set_write_timeout(30);
    return http;
}

inline Reply post(int port, const std::string& path, const std::string& body) {
    httplib::Client http = client(port);
    return toReply(http.Post(path, body, "application/x-www-form-urlencoded"));
}

inline Reply get(int port, const std::string& path) {
    httplib::Client http = client(port);
    return toReply(http.Get(path));
}

// Everything the server sends on `fd` until it closes the connection; `closed`
// tells whether it did within the (generous) bound.
inline std::string readUntilClosed(int fd, bool* closed, int seconds = 30) {
    std::string text;
    *closed = false;
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buffer[4096];
    while (std::chrono::steady_clock::now() < until) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0) continue;
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) {
            *closed = true;  // an orderly close, or a reset after the reply
            break;
        }
        text.append(buffer, static_cast<size_t>(got));
    }
    return text;
}

// Sends raw bytes as one request on a new connection and reads the reply up to
// the server's close. The status, or 0 when no reply came.
struct RawReply {
    int status = 0;
    std::string text;
    bool closed = false;
};

inline RawReply sendRaw(int port, const std::string& request, const char* from = "127.0.0.1") {
    RawReply reply;
    int fd = connectFrom(port, from);
    if (fd < 0) return reply;
    size_t sent = 0;
    while (sent < request.size()) {
        ssize_t n = send(fd, request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;  // the server may refuse before the end
        sent += static_cast<size_t>(n);
    }
    reply.text = readUntilClosed(fd, &reply.closed);
    close(fd);
    if (reply.text.rfind("HTTP/1.1 ", 0) == 0) reply.status = std::atoi(reply.text.c_str() + 9);
    return reply;
}

// The UUID numbered `i`, as the tests' players register it.
inline std::string registrationUuid(long long i) {
    char uuid[40];
    std::snprintf(uuid, sizeof uuid, "0A1B2C3D-4E5F-6789-ABCD-%012lld", i);
    return uuid;
}

// A registration of the UUID numbered `i`, whole, on a connection of its own
// (sendRaw).
inline std::string registrationRequest(int i) {
    const std::string body = "uuid=" + registrationUuid(i);
    return "POST /api/create_user.php HTTP/1.1\r\nHost: x\r\nConnection: close\r\n"
           "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
           std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One reply out of raw reply text: its status line and fields, and its body.
struct ParsedReply {
    int status = 0;
    std::string head;  // up to the blank line, without it
    std::string body;
    bool has(const std::string& field) const { return head.find("\r\n" + field + ":") != std::string::npos; }
};

// The first reply at the start of `text`, whose body is as long as its
// Content-Length (or the rest of the text without one); its whole length in
// `size`, 0 when the text holds no whole reply.
inline ParsedReply parseReply(const std::string& text, size_t* size = nullptr) {
    ParsedReply reply;
    if (size) *size = 0;
    size_t end = text.find("\r\n\r\n");
    if (text.rfind("HTTP/1.1 ", 0) != 0 || end == std::string::npos) return reply;
    reply.head = text.substr(0, end);
    size_t bodyBytes = text.size() - end - 4;
    size_t length = reply.head.find("\r\nContent-Length: ");
    if (length != std::string::npos) bodyBytes = std::stoul(reply.head.substr(length + 18));
    if (text.size() < end + 4 + bodyBytes) return reply;
    reply.status = std::atoi(text.c_str() + 9);
    reply.body = text.substr(end + 4, bodyBytes);
    if (size) *size = end + 4 + bodyBytes;
    return reply;
}

// Reads from `fd` until `received` holds a whole reply, or the server closes,
// or the (generous) bound passes, or more than `maxBytes` have come, and takes
// that reply off the front of `received`; status 0 when none came whole.
inline ParsedReply readReply(int fd, std::string& received, size_t maxBytes = std::string::npos, int seconds = 30) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    char buffer[4096];
    for (;;) {
        size_t size = 0;
        ParsedReply reply = parseReply(received, &size);
        if (size > 0) {
            received.erase(0, size);
            return reply;
        }
        if (std::chrono::steady_clock::now() >= until || received.size() > maxBytes) return {};
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0) continue;
        ssize_t got = recv(fd, buffer, sizeof buffer, 0);
        if (got <= 0) return {};
        received.append(buffer, static_cast<size_t>(got));
    }
}

// Raises the open-file limit to what the system allows: both ends of hundreds of
// connections live in this process.
inline void allowManyConnections() {
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
}

#if defined(__SANITIZE_ADDRESS__)
// The address sanitizer's count of the heap in use (its runtime has it; the
// compiler's package may not ship the header that declares it).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif

// The memory this process holds: its live heap under the address sanitizer,
// which keeps freed blocks aside for a while (they would count as held), and
// its resident memory otherwise.
inline size_t memoryInUse() {
#if defined(__SANITIZE_ADDRESS__)
    return __sanitizer_get_current_allocated_bytes();
#else
    return residentBytes();
#endif
}

// Does `action` once `bound` has passed, unless called off before: a test
// that holds something up (a name lookup, a lock) has it let go after a
// while, so that a broken build still ends.
class Watchdog {
  public:
    Watchdog(std::chrono::seconds bound, std::function<void()> action)
        : _thread([this, bound, action = std::move(action)] {
              {
                  std::unique_lock<std::mutex> lock(_mutex);
                  if (_changed.wait_for(lock, bound, [this] { return _calledOff; })) return;
                  _fired = true;
              }
              action();
          }) {}
    ~Watchdog() { callOff(); }
    Watchdog(const Watchdog&) = delete;
    Watchdog& operator=(const Watchdog&) = delete;

    // Calls it off, waiting for the action when it has begun; whether it fired.
    bool callOff() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _calledOff = true;
        }
        _changed.notify_all();
        if (_thread.joinable()) _thread.join();
        return _fired;
    }
    bool fired() const { return _fired; }

  private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _calledOff = false;
    std::atomic<bool> _fired{false};
    std::thread _thread;
};

// A test run once per database back end, with a fresh store and a server on it.
class BackendTest : public testing::TestWithParam<Backend> {
  protected:
    void SetUp() override {
        if (GetParam() == Backend::Postgres && postgresAddress().empty()) {
            GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
        }
        store = std::make_unique<Store>(GetParam());
        database = store->open();
    }
    void TearDown() override {
        if (server) server->stop();
        server.reset();
        database.reset();
        store.reset();
    }

    // Starts the server on the test's database.
    void startServer(ServerOptions options = {}) {
        server = std::make_unique<Server>(*database, options);
        ASSERT_TRUE(server->start());
        port = server->port();
    }

    Reply post(const std::string& path, const std::string& body) const { return test::post(port, path, body); }
    Reply get(const std::string& path) const { return test::get(port, path); }

    std::unique_ptr<Store> store;
    std::unique_ptr<Database> database;
    std::unique_ptr<Server> server;
    int port = 0;
};

}  // namespace velloria::test
