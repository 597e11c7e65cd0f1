// Making PostgreSQL connections as libpq makes them: a name lookup that
// takes its time holds up only the requests that wait for the connection, and
// an address of several hosts goes on to the next when one does not answer.
#include "server/ServerFixture.h"

#include <dlfcn.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

namespace velloria::test {
namespace {

// The host name whose lookups the test holds up.
const char* const kSlowName = "slow-resolver.velloria.test";

// The process's lookups of kSlowName: they fail at once ("no such name"), or,
// while held, wait until let go and fail then. Other names are looked up as
// always.
class SlowResolver {
  public:
    static SlowResolver& instance() {
        static SlowResolver resolver;
        return resolver;
    }

    void hold() {
        std::lock_guard<std::mutex> lock(_mutex);
        _held = true;
    }
    void letGo() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _held = false;
        }
        _changed.notify_all();
    }
    bool held() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _held;
    }
    // Waits until a lookup waits; false when none came within a generous bound.
    bool awaitLookup() {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(30), [this] { return _waiting > 0; });
    }

    int lookUp() {
        std::unique_lock<std::mutex> lock(_mutex);
        ++_waiting;
        _changed.notify_all();
        _changed.wait(lock, [this] { return !_held; });
        --_waiting;
        return EAI_NONAME;
    }

  private:
    std::mutex _mutex;
    std::condition_variable _changed;
    bool _held = false;
    int _waiting = 0;
};

}  // namespace
}  // namespace velloria::test

// libpq looks host names up with the system's getaddrinfo: this one stands in
// for it in the test program, and passes every other name on.
extern "C" int getaddrinfo(const char* node, const char* service, const addrinfo* hints, addrinfo** result) {
    if (node && std::strcmp(node, velloria::test::kSlowName) == 0) {
        return velloria::test::SlowResolver::instance().lookUp();
    }
    using Lookup = int (*)(const char*, const char*, const addrinfo*, addrinfo**);
    static const auto next = reinterpret_cast<Lookup>(dlsym(RTLD_NEXT, "getaddrinfo"));
    return next(node, service, hints, result);
}

namespace velloria::test {
namespace {

// The test cluster's address with `hosts` before its own socket folder, and
// `ports` for them all when not empty.
std::string withHostsBefore(const std::string& address, const std::string& hosts, const std::string& ports = "") {
    std::string changed = address;
    const size_t at = changed.find("host=");
    if (at == std::string::npos) return "";
    changed.insert(at + 5, hosts + ",");
    if (!ports.empty()) changed += "&port=" + ports;
    return changed;
}

class PostgresConnectTest : public testing::Test {
  protected:
    void SetUp() override {
        if (postgresAddress().empty()) {
            GTEST_SKIP() << "no PostgreSQL test cluster: the test command sets VELLORIA_TEST_POSTGRES";
        }
        store = std::make_unique<Store>(Backend::Postgres);
    }
    void TearDown() override {
        SlowResolver::instance().letGo();
        if (server) server->stop();
        server.reset();
        database.reset();
        store.reset();
    }

    void startServer() {
        server = std::make_unique<Server>(*database);
        ASSERT_TRUE(server->start());
    }

    // A server on the test cluster's address with kSlowName as its first
    // host, whose lookups are held from then on.
    void startBehindTheSlowName() {
        const std::string address = withHostsBefore(store->address(), kSlowName);
        ASSERT_FALSE(address.empty()) << store->address();
        database = openDatabase(address, 2);
        startServer();
        SlowResolver::instance().hold();
    }

    std::unique_ptr<Store> store;
    std::unique_ptr<Database> database;
    std::unique_ptr<Server> server;
};

// While a request waits for a new connection whose host name takes long to
// look up, new connections are taken and the clock page is answered; the
// request is answered once the lookup ends (on the second host).
TEST_F(PostgresConnectTest, ASlowNameLookupHoldsUpOnlyTheRequestThatNeedsTheConnection) {
    SlowResolver& resolver = SlowResolver::instance();
    startBehindTheSlowName();
    Reply registered;
    std::thread registering(
        [&] { registered = post(server->port(), "/api/create_user.php", "uuid=0A1B2C3D-4E5F-6789-ABCD-EF0123456789"); });
    ASSERT_TRUE(resolver.awaitLookup()) << "the registration made no connection";
    // Should the lookup hold up the server, it is let go after a while, so
    // that the test ends: the clock page must have come before.
    Watchdog watchdog(std::chrono::seconds(20), [&] { resolver.letGo(); });
    const Reply clock = get(server->port(), "/api/gettime.php");
    const bool stillHeld = resolver.held();
    watchdog.callOff();
    EXPECT_EQ(clock.status, 200);
    EXPECT_TRUE(stillHeld) << "the clock page waited for the name lookup";

    resolver.letGo();
    registering.join();
    EXPECT_EQ(registered.status, 200) << registered.body;
    EXPECT_EQ(registered.body, "1");
}

// A name lookup that never ends holds up neither the request waiting for the
// connection past its deadline (it gets 503) nor the stop: both end while the
// lookup is still held.
TEST_F(PostgresConnectTest, ANameLookupThatNeverEndsHoldsUpNeitherTheRequestNorTheStop) {
    SlowResolver& resolver = SlowResolver::instance();
    startBehindTheSlowName();
    // Should the lookup hold up the server, it is let go after a while, so
    // that the test ends: the reply and the stop must have come before.
    Watchdog watchdog(std::chrono::seconds(40), [&] { resolver.letGo(); });
    Reply registered;
    bool answeredWhileHeld = false;
    std::thread registering([&] {
        registered = post(server->port(), "/api/create_user.php", "uuid=0A1B2C3D-4E5F-6789-ABCD-EF0123456789");
        answeredWhileHeld = resolver.held();
    });
    ASSERT_TRUE(resolver.awaitLookup()) << "the registration made no connection";
    server->stop();
    const bool stoppedWhileHeld = resolver.held();
    registering.join();
    watchdog.callOff();
    EXPECT_TRUE(stoppedWhileHeld) << "the stop waited for the name lookup";
    EXPECT_TRUE(answeredWhileHeld) << "the registration waited for the name lookup";
    EXPECT_EQ(registered.status, 503) << registered.body;
}

// An address of two hosts, of which the first takes connections into a full
// queue (the system drops what comes for it, as for a host that is away):
// each connection is made on the second once the first's connect_timeout has
// passed, at the start and while the server runs.
TEST_F(PostgresConnectTest, AConnectionGoesOnToTheNextHostWhenOneDoesNotAnswer) {
    const int silent = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(silent, 0);
    sockaddr_in at{};
    at.sin_family = AF_INET;
    at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof at;
    ASSERT_EQ(bind(silent, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);
    ASSERT_EQ(listen(silent, 0), 0);
    ASSERT_EQ(getsockname(silent, reinterpret_cast<sockaddr*>(&at), &size), 0);
    // One connection fills the queue; the system drops what comes after it.
    const int filler = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_EQ(connect(filler, reinterpret_cast<sockaddr*>(&at), sizeof at), 0);

    const std::string address =
        withHostsBefore(store->address(), "127.0.0.1", std::to_string(ntohs(at.sin_port)) + ",5432") +
        "&connect_timeout=2";
    std::string failure;
    try {
        database = openDatabase(address, 1);
    } catch (const DatabaseError& error) {
        failure = error.what();
    }
    ASSERT_EQ(failure, "");
    startServer();
    const Reply registered = post(server->port(), "/api/create_user.php", "uuid=0A1B2C3D-4E5F-6789-ABCD-EF0123456789");
    EXPECT_EQ(registered.status, 200) << registered.body;
    EXPECT_EQ(registered.body, "1");
    close(filler);
    close(silent);
}

}  // namespace
}  // namespace velloria::test
