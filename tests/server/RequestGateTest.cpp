// The request gate on its own: a listening socket of the test's, and a serve
// function that records which requests it answers and holds some of them, so
// that the test decides when a worker is busy.
#include "KeptDescriptors.h"
#include "RequestGate.h"
#include "server/PrivateNetwork.h"
#include "server/ServerFixture.h"

#include <dirent.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/tcp.h>
#include <signal.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace velloria::test {
namespace {

// Giving memory back to the system goes through here in this program, so that
// a test may hold it for as long as it likes, as a system slow to take back a
// large heap would, and count the times it is asked for.
namespace trimming {
std::mutex mutex;
std::condition_variable changed;
bool hold = false;
int calls = 0;
}  // namespace trimming

// So do the calls a loop of the gate is made with, so that a test may have
// the system refuse one of them on its own thread, as it does with no
// descriptor left under the limit (epoll_create1 and eventfd: EMFILE) or no
// watch left to the user (epoll_ctl's EPOLL_CTL_ADD: ENOSPC).
namespace refusing {
// The call to refuse, once `letThrough` of its calls have gone through.
thread_local const char* call = nullptr;
thread_local int letThrough = 0;

bool refused(const char* name) {
    if (call == nullptr || std::strcmp(call, name) != 0 || letThrough-- > 0) return false;
    call = nullptr;
    return true;
}
}  // namespace refusing

}  // namespace
}  // namespace velloria::test

extern "C" int epoll_create1(int flags) noexcept {
    if (velloria::test::refusing::refused("epoll_create1")) {
        errno = EMFILE;
        return -1;
    }
    static const auto next = reinterpret_cast<int (*)(int)>(dlsym(RTLD_NEXT, "epoll_create1"));
    return next(flags);
}

extern "C" int eventfd(unsigned int count, int flags) noexcept {
    if (velloria::test::refusing::refused("eventfd")) {
        errno = EMFILE;
        return -1;
    }
    static const auto next = reinterpret_cast<int (*)(unsigned int, int)>(dlsym(RTLD_NEXT, "eventfd"));
    return next(count, flags);
}

extern "C" int epoll_ctl(int epoll, int operation, int fd, epoll_event* event) noexcept {
    if (operation == EPOLL_CTL_ADD && velloria::test::refusing::refused("epoll_ctl")) {
        errno = ENOSPC;
        return -1;
    }
    static const auto next = reinterpret_cast<int (*)(int, int, int, epoll_event*)>(dlsym(RTLD_NEXT, "epoll_ctl"));
    return next(epoll, operation, fd, event);
}

extern "C" int malloc_trim(size_t pad) noexcept {
    using namespace velloria::test;
    {
        std::unique_lock<std::mutex> lock(trimming::mutex);
        ++trimming::calls;
        trimming::changed.notify_all();
        trimming::changed.wait(lock, [] { return !trimming::hold; });
    }
    static const auto libraryTrim = reinterpret_cast<int (*)(size_t)>(dlsym(RTLD_NEXT, "malloc_trim"));
    return libraryTrim != nullptr ? libraryTrim(pad) : 0;
}

namespace velloria::test {
namespace {

constexpr size_t kBigReply = 8u << 20;
constexpr size_t kCountedReply = 1u << 20;
constexpr size_t kLargeReply = 256u << 10;

// The body of a /counted reply: every byte differs from its neighbours, so
// that a byte lost, doubled or out of place shows.
const std::string& countedBody() {
    static const std::string body = [] {
        std::string bytes(kCountedReply, '\0');
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i % 251);
        return bytes;
    }();
    return body;
}

// Answers "GET /path" with the path as the body. Requests whose path starts
// with /hold wait until the test lets them go; those whose path starts with
// /big get a body of kBigReply bytes, more than the kernel buffers for a
// connection whose client does not read; /counted one of kCountedReply bytes
// (countedBody), and /large one of kLargeReply bytes, more than the kernel
// buffers for a client that does not read when the test fixes the send buffer
// at 64 KiB.
class Answers {
  public:
    RequestGate::Serve serve() {
        return [this](httplib::Stream& stream, bool last, std::chrono::steady_clock::time_point) {
            std::string request;
            char buffer[4096];
            while (stream.is_readable()) {
                ssize_t got = stream.read(buffer, sizeof buffer);
                if (got <= 0) break;
                request.append(buffer, static_cast<size_t>(got));
            }
            size_t begin = request.find(' ') + 1;
            std::string path = request.substr(begin, request.find(' ', begin) - begin);
            {
                std::unique_lock<std::mutex> lock(_mutex);
                _served.push_back(path);
                _changed.notify_all();
                _changed.wait(
                    lock, [&] { return path.rfind("/hold", 0) != 0 || _released || _releasedPaths.count(path) > 0; });
            }
            const std::string body = path.rfind("/big", 0) == 0       ? std::string(kBigReply, 'b')
                                     : path.rfind("/counted", 0) == 0 ? countedBody()
                                     : path.rfind("/large", 0) == 0   ? std::string(kLargeReply, 'l')
                                                                      : path;
            std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
                                (last ? "Connection: close\r\n" : "") + "\r\n" + body;
            return stream.write(reply.data(), reply.size()) == static_cast<ssize_t>(reply.size()) && !last;
        };
    }

    void release() {
        std::lock_guard<std::mutex> lock(_mutex);
        _released = true;
        _changed.notify_all();
    }

    // Lets the /hold request for `path` go alone.
    void release(const std::string& path) {
        std::lock_guard<std::mutex> lock(_mutex);
        _releasedPaths.insert(path);
        _changed.notify_all();
    }

    // From the start again: nothing served, and /hold requests held.
    void restart() {
        std::lock_guard<std::mutex> lock(_mutex);
        _released = false;
        _releasedPaths.clear();
        _served.clear();
    }

    // Waits (within a generous bound) until `count` requests have reached the serve function.
    bool waitServed(size_t count) {
        std::unique_lock<std::mutex> lock(_mutex);
        return _changed.wait_for(lock, std::chrono::seconds(60), [&] { return _served.size() >= count; });
    }

    std::vector<std::string> served() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _served;
    }

  private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<std::string> _served;
    bool _released = false;
    std::set<std::string> _releasedPaths;
};

class RequestGateTest : public testing::Test {
  protected:
    void TearDown() override {
        answers.release();
        if (gate) gate->stop();
        for (int fd : sockets) close(fd);
    }

    // A gate on a new listening socket of 127.0.0.1, whose queue of
    // connections waiting to be taken holds `backlog`. A `sendBuffer` above 0
    // fixes the size of the system's send buffer of each connection (it
    // doubles it for its own bookkeeping), which otherwise grows as it sees
    // fit. The requests `waitsOutside` names are counted as waiting on the
    // database.
    void startGate(GateLimits limits, int sendBuffer = 0, int backlog = 128, WaitsOutside waitsOutside = {}) {
        int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        // The connections taken from the socket get the same.
        if (sendBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        ASSERT_EQ(listen(fd, backlog), 0);
        socklen_t size = sizeof address;
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        gate = std::make_unique<RequestGate>(
            fd, limits, answers.serve(),
            [this](const std::string& line) {
                std::lock_guard<std::mutex> lock(logMutex);
                logged.push_back(line);
            },
            std::move(waitsOutside));
    }

    // A new connection from `from` that sends `requests`.
    int ask(const char* from, const std::string& requests) {
        int fd = connectFrom(port, from);
        EXPECT_GE(fd, 0) << from;
        if (fd < 0) return fd;
        sockets.push_back(fd);
        EXPECT_EQ(send(fd, requests.data(), requests.size(), MSG_NOSIGNAL), static_cast<ssize_t>(requests.size()));
        return fd;
    }

    static std::string get(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"; }

    // Resets a connection of the test's, so that the gate's stop does not wait
    // out the write limit for a reply its client never takes.
    void reset(int fd) {
        linger now{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &now, sizeof now);
        close(fd);
        sockets.erase(std::find(sockets.begin(), sockets.end(), fd));
    }

    // A connection from `from` whose request for `path` has been answered and
    // given back to the gate: it is idle now, kept alive.
    int keptAlive(const char* from, const std::string& path) {
        int fd = ask(from, get(path));
        std::string received;
        EXPECT_EQ(readReply(fd, received).body, path);
        EXPECT_TRUE(waitLoad(from, 0, 0));
        return fd;
    }

    // Waits (within a generous bound) until `address` holds every worker the
    // gate lets it hold now, with requests waiting for one of them; its load.
    RequestGate::SiteLoad waitAtLimit(const std::string& address) {
        for (int i = 0; i < 6000; ++i) {
            RequestGate::SiteLoad load = gate->load(address);
            if (load.atLimit) return load;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        ADD_FAILURE() << address << " never reached its limit";
        return gate->load(address);
    }

    // Waits (within a generous bound) until the gate counts `inHand` and `waiting` for `address`.
    bool waitLoad(const std::string& address, size_t inHand, size_t waiting) {
        for (int i = 0; i < 6000; ++i) {
            RequestGate::SiteLoad load = gate->load(address);
            if (load.inHand == inHand && load.waiting == waiting) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        RequestGate::SiteLoad load = gate->load(address);
        ADD_FAILURE() << address << ": " << load.inHand << " in hand, " << load.waiting << " waiting";
        return false;
    }

    // Whether a line of the gate's log holds `text`.
    bool wasLogged(const std::string& text) {
        std::lock_guard<std::mutex> lock(logMutex);
        return std::any_of(logged.begin(), logged.end(),
                           [&](const std::string& line) { return line.find(text) != std::string::npos; });
    }

    // Newcomers, one on each of `newcomers` (sockets bound, not connected
    // yet), ask for /new all at once while this process may open no more than
    // `room` descriptors; `meanwhile` runs once the limit is lowered, before
    // they ask. Their statuses, 0 where no reply came within `seconds`. The
    // threads start before the limit is lowered, and end once it is back:
    // starting or ending one makes descriptors.
    std::vector<int> askWithFewDescriptors(const std::vector<int>& newcomers, int room, int seconds,
                                           const std::function<void()>& meanwhile = {}) {
        rlimit limit{};
        getrlimit(RLIMIT_NOFILE, &limit);
        std::vector<int> statuses(newcomers.size(), 0);
        std::mutex mutex;
        std::condition_variable changed;
        size_t started = 0;
        size_t answered = 0;
        bool go = false;
        bool restored = false;
        std::vector<std::thread> asking;
        for (size_t i = 0; i < newcomers.size(); ++i) {
            asking.emplace_back([&, i] {
                {
                    std::unique_lock<std::mutex> lock(mutex);
                    ++started;
                    changed.notify_all();
                    changed.wait(lock, [&] { return go; });
                }
                sockaddr_storage gate{};
                const socklen_t size = socketAddress("127.0.0.1", port, &gate);
                const std::string request = "GET /new HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
                int status = 0;
                if (connect(newcomers[i], reinterpret_cast<sockaddr*>(&gate), size) == 0 &&
                    send(newcomers[i], request.data(), request.size(), MSG_NOSIGNAL) ==
                        static_cast<ssize_t>(request.size())) {
                    std::string received;
                    status = readReply(newcomers[i], received, std::string::npos, seconds).status;
                }
                std::unique_lock<std::mutex> lock(mutex);
                statuses[i] = status;
                ++answered;
                changed.notify_all();
                changed.wait(lock, [&] { return restored; });
            });
        }
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return started == newcomers.size(); });
        rlimit few = limit;
        int lowest = dup(0);
        close(lowest);
        few.rlim_cur = static_cast<rlim_t>(std::max(lowest, 0) + room);
        setrlimit(RLIMIT_NOFILE, &few);
        if (meanwhile) meanwhile();
        go = true;
        changed.notify_all();
        changed.wait(lock, [&] { return answered == newcomers.size(); });
        setrlimit(RLIMIT_NOFILE, &limit);
        restored = true;
        lock.unlock();
        changed.notify_all();
        for (std::thread& thread : asking) thread.join();
        return statuses;
    }

    Answers answers;
    std::mutex logMutex;
    std::vector<std::string> logged;
    std::unique_ptr<RequestGate> gate;
    int port = 0;
    std::vector<int> sockets;
};

// The state of the client's end of a connection: TCP_ESTABLISHED while the
// server keeps it, TCP_CLOSE_WAIT once the server has closed it (FIN),
// TCP_CLOSE once it was reset.
int tcpState(int fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return -1;
    return info.tcpi_state;
}

// Waits (within a generous bound) until the server has closed the connection,
// with a FIN or a reset, or with a reset only.
bool waitClosed(int fd, bool reset = false) {
    for (int i = 0; i < 3000; ++i) {
        const int state = tcpState(fd);
        if ((state == TCP_CLOSE_WAIT && !reset) || state == TCP_CLOSE) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(RequestGateShareTest, AnAddressHoldsAnEvenShareAndNeverMoreThanHalf) {
    const struct {
        size_t workers, asking, share;
    } cases[] = {
        {32, 1, 16}, {32, 2, 16}, {32, 3, 10}, {32, 32, 1}, {32, 100, 1}, {4, 1, 2}, {4, 3, 1}, {1, 1, 1},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(RequestGate::fairShare(c.workers, c.asking), c.share) << c.workers << " workers, " << c.asking;
    }
}

// One address sends more requests than its share: the rest wait in the gate,
// and the workers left over take other addresses' requests at once.
TEST_F(RequestGateTest, AnAddressBeyondItsShareWaitsInTheGateWhileOthersAreTaken) {
    GateLimits limits;
    limits.workers = 4;
    startGate(limits);
    for (int i = 0; i < 6; ++i) ask("127.0.0.2", get("/hold-a" + std::to_string(i)));
    ASSERT_TRUE(waitLoad("127.0.0.2", 2, 4));
    ask("127.0.0.3", get("/hold-b"));
    ASSERT_TRUE(waitLoad("127.0.0.3", 1, 0));
    // Three addresses ask: each may hold one of the four workers, and the
    // newcomer gets the last free one.
    ask("127.0.0.4", get("/hold-c"));
    ASSERT_TRUE(waitLoad("127.0.0.4", 1, 0));
    // A worker takes a request in hand a moment before it reaches the serve function.
    ASSERT_TRUE(answers.waitServed(4));
    EXPECT_EQ(answers.served().size(), 4u);
    answers.release();
    ASSERT_TRUE(answers.waitServed(8));
    ASSERT_TRUE(waitLoad("127.0.0.2", 0, 0));
    std::set<std::string> served;
    for (const std::string& path : answers.served()) served.insert(path);
    EXPECT_EQ(served.size(), 8u);
}

// Two addresses whose requests hold their workers (as requests that are slow
// to answer hold them) still leave workers for addresses that hold none: once
// a quarter of the workers are all that is free, those go only to newcomers.
TEST_F(RequestGateTest, AddressesHoldingWorkersLeaveSomeForAddressesThatHoldNone) {
    GateLimits limits;
    limits.workers = 8;
    startGate(limits);
    ASSERT_EQ(RequestGate::reserved(limits.workers), 2u);
    for (int i = 0; i < 8; ++i) ask("127.0.0.1", get("/hold-a" + std::to_string(i)));
    RequestGate::SiteLoad first = waitAtLimit("127.0.0.1");
    EXPECT_EQ(first.inHand, 4u);  // half, while it is the only address asking
    for (int i = 0; i < 8; ++i) ask("127.0.0.2", get("/hold-b" + std::to_string(i)));
    EXPECT_EQ(waitAtLimit("127.0.0.2").inHand, 2u);
    ASSERT_TRUE(waitLoad("127.0.0.2", 2, 6));
    // The two left are for addresses that hold none, one each.
    ask("127.0.0.3", get("/hold-c"));
    ask("127.0.0.4", get("/hold-d0") + get("/hold-d1"));
    ASSERT_TRUE(waitLoad("127.0.0.3", 1, 0));
    ASSERT_TRUE(waitLoad("127.0.0.4", 1, 0));
    ASSERT_TRUE(answers.waitServed(8));
    EXPECT_EQ(answers.served().size(), 8u);
    answers.release();
    ASSERT_TRUE(answers.waitServed(19));
}

// A connection whose request waits in the line for a worker still counts
// under its address's cap, even when the request is its last: one address
// cannot fill the line past its cap with requests that each close their
// connection.
TEST_F(RequestGateTest, ALastRequestWaitingInTheLineStillCountsUnderTheCap) {
    GateLimits limits;
    limits.workers = 1;
    limits.maxConnectionsPerClient = 2;
    startGate(limits);
    ask("127.0.0.2", get("/hold"));
    ASSERT_TRUE(answers.waitServed(1));
    ask("127.0.0.2", "GET /last HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    ASSERT_TRUE(waitLoad("127.0.0.2", 1, 1));
    RawReply third = sendRaw(port, get("/third"), "127.0.0.2");
    EXPECT_EQ(third.status, 503) << third.text;
    answers.release();
    ASSERT_TRUE(answers.waitServed(2));
}

// Where every client comes through one address (no cap per address), that
// address may use every worker.
TEST_F(RequestGateTest, WithoutAShareOneAddressMayUseEveryWorker) {
    GateLimits limits;
    limits.workers = 4;
    limits.maxConnectionsPerClient = 0;
    limits.fairShare = false;
    startGate(limits);
    for (int i = 0; i < 6; ++i) ask("127.0.0.2", get("/hold-a" + std::to_string(i)));
    ASSERT_TRUE(waitLoad("127.0.0.2", 4, 2));
    answers.release();
    ASSERT_TRUE(answers.waitServed(6));
}

// A worker that has answered a request on a kept-alive connection whose next
// requests are already there serves another connection that waits first.
TEST_F(RequestGateTest, AWorkerHandsAKeptAliveConnectionBackWhenAnotherWaits) {
    GateLimits limits;
    limits.workers = 1;
    startGate(limits);
    int first = ask("127.0.0.2", get("/hold"));
    ASSERT_TRUE(answers.waitServed(1));
    // Five more requests on the same connection, all there at once.
    std::string more;
    for (int i = 1; i <= 5; ++i) more += get("/a" + std::to_string(i));
    ASSERT_EQ(send(first, more.data(), more.size(), MSG_NOSIGNAL), static_cast<ssize_t>(more.size()));
    ask("127.0.0.3", get("/b"));
    ASSERT_TRUE(waitLoad("127.0.0.3", 0, 1));
    answers.release();
    ASSERT_TRUE(answers.waitServed(7));
    EXPECT_EQ(answers.served(), (std::vector<std::string>{"/hold", "/b", "/a1", "/a2", "/a3", "/a4", "/a5"}));
}

// A reply that its client does not take: the worker leaves it to the gate and
// answers another address at once. The connection keeps its place under the
// cap meanwhile; once it has taken nothing for the write limit it is closed,
// and the request it sent behind the first is never answered.
TEST_F(RequestGateTest, AReplyTheClientDoesNotTakeHoldsNoWorkerAndEndsAtTheWriteLimit) {
    GateLimits limits;
    limits.workers = 1;
    limits.maxConnectionsPerClient = 1;
    // Far longer than two other requests take to be answered, on any machine:
    // the second below finds the stalled connection still open.
    limits.write = std::chrono::seconds(10);
    startGate(limits);
    int stalled = connectFrom(port, "127.0.0.2", 1024);
    ASSERT_GE(stalled, 0);
    sockets.push_back(stalled);
    const std::string both = get("/big") + get("/after");
    ASSERT_EQ(send(stalled, both.data(), both.size(), MSG_NOSIGNAL), static_cast<ssize_t>(both.size()));
    ASSERT_TRUE(answers.waitServed(1));

    const std::string closing = " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    RawReply other = sendRaw(port, "GET /other" + closing, "127.0.0.3");
    EXPECT_EQ(other.status, 200) << other.text;
    // The stalled connection is still open: its address has no place for another.
    RawReply second = sendRaw(port, "GET /second" + closing, "127.0.0.2");
    EXPECT_EQ(second.status, 503) << second.text;
    int status = 0;
    for (int attempt = 0; attempt < 600 && status != 200; ++attempt) {
        status = sendRaw(port, "GET /again" + closing, "127.0.0.2").status;
        if (status != 200) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    EXPECT_EQ(status, 200) << "the stalled connection was never closed";
    bool closed = false;
    std::string received = readUntilClosed(stalled, &closed);
    EXPECT_TRUE(closed);
    EXPECT_LT(received.size(), kBigReply);
    EXPECT_EQ(answers.served(), (std::vector<std::string>{"/big", "/other", "/again"}));
}

// Whether the server resets the connection, within a generous bound, while
// the client reads nothing of it.
bool resetUnread(int fd) {
    for (int i = 0; i < 600; ++i) {
        pollfd wait{fd, 0, 0};
        if (poll(&wait, 1, 100) > 0 && (wait.revents & (POLLERR | POLLHUP))) {
            int error = 0;
            socklen_t size = sizeof error;
            getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
            return error == ECONNRESET;
        }
    }
    return false;
}

// What a client that reads slowly receives: `chunk` bytes at most every
// `pause`, `times` times, then the rest as it comes, up to the server's close
// (within a generous bound). `reset` tells whether the server reset the connection.
std::string readSlowly(int fd, size_t chunk, std::chrono::milliseconds pause, int times, bool* reset) {
    std::string received;
    std::vector<char> buffer(std::max<size_t>(chunk, 65536));
    *reset = false;
    for (int i = 0; i < times; ++i) {
        std::this_thread::sleep_for(pause);
        ssize_t got = recv(fd, buffer.data(), chunk, MSG_DONTWAIT);
        if (got > 0) received.append(buffer.data(), static_cast<size_t>(got));
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
            *reset = got < 0 && errno == ECONNRESET;
            return received;
        }
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (std::chrono::steady_clock::now() < until) {
        pollfd wait{fd, POLLIN, 0};
        if (poll(&wait, 1, 100) <= 0) continue;
        ssize_t got = recv(fd, buffer.data(), buffer.size(), 0);
        if (got > 0) {
            received.append(buffer.data(), static_cast<size_t>(got));
            continue;
        }
        *reset = got < 0 && errno == ECONNRESET;
        break;
    }
    return received;
}

// Where the body of `reply` first differs from countedBody(), as text; empty
// when it is the same.
std::string countedDifference(const std::string& reply) {
    const size_t head = reply.find("\r\n\r\n");
    if (head == std::string::npos) return "no whole head in " + std::to_string(reply.size()) + " bytes";
    const std::string body = reply.substr(head + 4);
    const std::string& expected = countedBody();
    if (body == expected) return "";
    size_t at = 0;
    while (at < body.size() && at < expected.size() && body[at] == expected[at]) ++at;
    return "a body of " + std::to_string(body.size()) + " bytes of " + std::to_string(expected.size()) +
           ", differing from byte " + std::to_string(at);
}

// On a network that buffers as a real link does, with the system's send
// buffer fixed, a client that reads its reply slowly (every pause far shorter
// than the write limit) leaves the system no room for more of the reply for
// longer than the write limit: it is still taking the reply, and is not reset;
// it gets all of it. A client that takes nothing of the same reply is reset.
TEST_F(RequestGateTest, AClientThatTakesItsReplySlowlyIsNotResetAndOneThatTakesNothingIs) {
    // Before it sends more, the system waits for the client to take about a
    // third of the 256 KiB it holds for it: at 4 KiB every 250 ms, longer than
    // the write limit.
    constexpr int kSendBuffer = 128 * 1024;
    constexpr size_t kChunk = 4096;
    constexpr auto kPause = std::chrono::milliseconds(250);
    constexpr int kSlowReads = 28;
    std::string why = inPrivateNetwork({}, [&] {
        GateLimits limits;
        limits.workers = 2;
        limits.write = std::chrono::seconds(3);
        startGate(limits, kSendBuffer);
        const std::string request = "GET /counted HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
        int none = connectFrom(port, "127.0.0.3", 4096);
        int slow = connectFrom(port, "127.0.0.2", 4096);
        ASSERT_GE(none, 0);
        ASSERT_GE(slow, 0);
        sockets.push_back(none);
        sockets.push_back(slow);
        ASSERT_EQ(send(none, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        ASSERT_EQ(send(slow, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        bool reset = false;
        const std::string reply = readSlowly(slow, kChunk, kPause, kSlowReads, &reset);
        EXPECT_FALSE(reset) << "the slow reader was reset after " << reply.size() << " bytes";
        EXPECT_EQ(countedDifference(reply), "");
        EXPECT_TRUE(resetUnread(none)) << "the client that took nothing was not reset";
    });
    if (!why.empty()) {
        GTEST_SKIP() << "no private network for the test (" << why << ")";
    }
}

// Whether a new connection to 127.0.0.1:`port` is refused at once rather than
// taken into the listening queue (where it would wait, within a generous bound).
bool refused(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    int error = connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 ? 0 : errno;
    if (error == EINPROGRESS) {
        pollfd wait{fd, POLLOUT, 0};
        poll(&wait, 1, 10000);
        socklen_t size = sizeof error;
        getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
    }
    close(fd);
    return error == ECONNREFUSED;
}

// The gate stops while its only worker answers a request and the requests
// of clients that never read wait in the line, spread over its loops: a new
// connection is refused as soon as the stop has begun, and the stop is over
// within about one write limit, not one for each loop.
TEST_F(RequestGateTest, StoppingRefusesNewConnectionsAtOnceAndEndsWithinOneWriteLimit) {
    GateLimits limits;
    limits.workers = 1;
    limits.loops = 4;
    limits.write = std::chrono::seconds(3);
    // Connections that send nothing stay open until the stop closes them.
    limits.idle = std::chrono::seconds(600);
    limits.request = std::chrono::seconds(600);
    startGate(limits, 64 * 1024);
    ask("127.0.0.2", get("/hold"));
    ASSERT_TRUE(answers.waitServed(1));
    // Many clients at once, so that every loop takes some of them.
    constexpr int kThreads = 8;
    constexpr int kEach = 4;
    std::vector<int> neverRead(kThreads * kEach, -1);
    std::vector<int> silent(kThreads, -1);
    {
        std::vector<std::thread> clients;
        for (int t = 0; t < kThreads; ++t) {
            clients.emplace_back([&, t] {
                for (int i = 0; i < kEach; ++i) {
                    const std::string from = "127.0.1." + std::to_string(1 + t * kEach + i);
                    int fd = connectFrom(port, from.c_str(), 1024);
                    const std::string request = get("/large");
                    if (fd >= 0) send(fd, request.data(), request.size(), MSG_NOSIGNAL);
                    neverRead[static_cast<size_t>(t * kEach + i)] = fd;
                }
                silent[static_cast<size_t>(t)] = connectFrom(port, ("127.0.2." + std::to_string(1 + t)).c_str());
            });
        }
        for (std::thread& client : clients) client.join();
    }
    for (int fd : neverRead) sockets.push_back(fd);
    for (int fd : silent) sockets.push_back(fd);
    for (int fd : silent) ASSERT_GE(fd, 0);
    for (int i = 0; i < kThreads * kEach; ++i) {
        ASSERT_GE(neverRead[static_cast<size_t>(i)], 0);
        ASSERT_TRUE(waitLoad("127.0.1." + std::to_string(1 + i), 0, 1));
    }

    const auto began = std::chrono::steady_clock::now();
    std::atomic<bool> stopped{false};
    std::thread stopping([&] {
        gate->stop();
        stopped = true;
    });
    // A connection that has sent nothing is closed once the gate has stopped
    // taking connections and requests.
    bool closed = false;
    readUntilClosed(silent[0], &closed, 60);
    EXPECT_TRUE(closed);
    EXPECT_TRUE(refused(port)) << "a connection made after the stop began was not refused";
    EXPECT_FALSE(stopped) << "the stop ended with a request in hand";
    answers.release();
    stopping.join();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began).count();
    // A generous bound: the four loops one after another, each with the write
    // limit, would take four times as long.
    EXPECT_LT(took, limits.write.count() * 5 / 2) << took << " ms to stop, with a write limit of "
                                                  << limits.write.count() << " ms";
}

// The budget full, a newcomer from another address is answered, and room is
// made for it first from the connections closing in stages, then from those
// idle between two requests, the longest idle first; a reply that waits for
// its client is kept while any connection is idle.
TEST_F(RequestGateTest, AFullBudgetClosesTheClosingFirstThenTheLongestIdleForANewcomer) {
    GateLimits limits;
    limits.loops = 1;
    limits.maxConnections = 8;
    // Nothing ends by a deadline while the test runs.
    limits.idle = limits.request = limits.write = std::chrono::seconds(60);
    startGate(limits);
    int stalled = connectFrom(port, "127.0.0.2", 1024);
    ASSERT_GE(stalled, 0);
    sockets.push_back(stalled);
    ASSERT_EQ(send(stalled, get("/big").data(), get("/big").size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(get("/big").size()));
    ASSERT_TRUE(answers.waitServed(1));
    ASSERT_TRUE(waitLoad("127.0.0.2", 0, 0));
    std::vector<int> idle;
    for (int i = 0; i < 6; ++i) idle.push_back(keptAlive("127.0.0.3", "/idle" + std::to_string(i)));
    // Its last request answered, the client keeps its end open: the gate
    // closes in stages, and lingers.
    int closing = ask("127.0.0.4", "GET /last HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
    bool ended = false;
    EXPECT_NE(readUntilClosed(closing, &ended).find("/last"), std::string::npos);
    ASSERT_TRUE(ended);
    ASSERT_EQ(tcpState(closing), TCP_CLOSE_WAIT);

    // Eight open: the newcomer takes the closing one's place.
    std::vector<int> newcomers;
    newcomers.push_back(keptAlive("127.0.0.5", "/new0"));
    ASSERT_EQ(send(closing, "x", 1, MSG_NOSIGNAL), 1);
    // Closed, its end answers that byte with a reset.
    EXPECT_TRUE(waitClosed(closing, true)) << "the lingering connection is still open";
    EXPECT_EQ(tcpState(idle[0]), TCP_ESTABLISHED);
    // Then each newcomer takes the place of the connection idle longest.
    for (size_t i = 0; i < idle.size(); ++i) {
        newcomers.push_back(keptAlive("127.0.0.5", "/new" + std::to_string(i + 1)));
        EXPECT_TRUE(waitClosed(idle[i])) << "idle connection " << i << " is still open";
        if (i + 1 < idle.size()) {
            EXPECT_EQ(tcpState(idle[i + 1]), TCP_ESTABLISHED) << i + 1;
        }
    }
    EXPECT_EQ(tcpState(stalled), TCP_ESTABLISHED);
    // The newcomers are idle now: the first of them goes before the reply that waits.
    keptAlive("127.0.0.5", "/last-newcomer");
    EXPECT_TRUE(waitClosed(newcomers[0]));
    EXPECT_EQ(tcpState(newcomers[1]), TCP_ESTABLISHED);
    EXPECT_EQ(tcpState(stalled), TCP_ESTABLISHED);
    reset(stalled);
}

// With no connection idle, room is made from the replies that wait for their
// clients, the one whose client took nothing longest first; a request with a
// worker is never cut.
TEST_F(RequestGateTest, AFullBudgetWithNoneIdleResetsTheReplyStalledLongest) {
    GateLimits limits;
    limits.loops = 1;
    limits.maxConnections = 3;
    limits.idle = limits.request = limits.write = std::chrono::seconds(60);
    startGate(limits);
    std::vector<int> stalled;
    for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
        int fd = connectFrom(port, from, 1024);
        ASSERT_GE(fd, 0);
        sockets.push_back(fd);
        stalled.push_back(fd);
        ASSERT_EQ(send(fd, get("/big").data(), get("/big").size(), MSG_NOSIGNAL), static_cast<ssize_t>(get("/big").size()));
        ASSERT_TRUE(answers.waitServed(stalled.size()));
        ASSERT_TRUE(waitLoad(from, 0, 0));
    }
    // The second client takes some of its reply: the system hands it more,
    // which comes. The first is still the one that has taken nothing longest,
    // whenever its system acknowledged the bytes it had room for (a busy
    // machine may do so after the gate first looked: no byte taken).
    char taken[4096];
    ASSERT_GT(recv(stalled[1], taken, sizeof taken, 0), 0);
    pollfd more{stalled[1], POLLIN, 0};
    ASSERT_EQ(poll(&more, 1, 30000), 1) << "the system handed the second client nothing more";
    // The gate looks at what its clients took twice a second.
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    int held = ask("127.0.0.4", get("/hold"));
    ASSERT_TRUE(waitLoad("127.0.0.4", 1, 0));

    RawReply newcomer = sendRaw(port, "GET /new HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "127.0.0.5");
    EXPECT_EQ(newcomer.status, 200) << newcomer.text;
    EXPECT_TRUE(waitClosed(stalled[0], true)) << "the reply stalled longest was kept";
    EXPECT_EQ(tcpState(stalled[1]), TCP_ESTABLISHED);
    answers.release();
    std::string received;
    EXPECT_EQ(readReply(held, received).body, "/hold");
    reset(stalled[1]);
}

// The gate's listening socket, found by its port among the process's
// descriptors: options set on it pass to the connections taken from it.
int listeningSocket(int port) {
    for (int fd = 0; fd < 1024; ++fd) {
        sockaddr_in address{};
        socklen_t size = sizeof address;
        int listening = 0;
        socklen_t length = sizeof listening;
        if (getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0 && address.sin_family == AF_INET &&
            ntohs(address.sin_port) == port && getsockopt(fd, SOL_SOCKET, SO_ACCEPTCONN, &listening, &length) == 0 &&
            listening) {
            return fd;
        }
    }
    return -1;
}

// A connection from `from` whose client's system has a receive buffer of
// `bytes`, beyond the system's bound for what a program may ask (as root); -1
// when it cannot connect.
int connectWithLargeBuffer(int port, const char* from, int bytes) {
    sockaddr_storage local{};
    sockaddr_storage gate{};
    const socklen_t size = socketAddress(from, 0, &local);
    socketAddress("127.0.0.1", port, &gate);
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (setsockopt(fd, SOL_SOCKET, SO_RCVBUFFORCE, &bytes, sizeof bytes) != 0 ||
        bind(fd, reinterpret_cast<sockaddr*>(&local), size) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&gate), size) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Bytes that a client's system acknowledges are no bytes taken, however long
// after the gate began to wait for the reply they come: here the system paces
// what the gate sends, as a slow link would (on a network whose loopback has
// an Ethernet's MTU, so that a reply goes out in many segments). The first
// client's system has room for some 500 KB of its reply at once, and more as
// it comes, while the client reads none of it: at the pace set, it comes for
// minutes, longer than the write limit, so that it is still coming once the
// second client's reply began to wait, however busy the machine. With the
// budget full, it is still the first client's reply that goes, not the one
// that began to wait after it. (The cases of what counts as taken are
// ReplyTakenTest's; this one shows the gate reading a real connection's
// counters.)
TEST_F(RequestGateTest, BytesAClientsSystemTakesLateAreNoneTaken) {
    // After the first ten segments of a connection, which go at once.
    constexpr unsigned kBytesASecond = 4096;
    std::string why = inPrivateNetwork({}, [&] {
        GateLimits limits;
        limits.loops = 1;
        limits.maxConnections = 3;
        limits.idle = limits.request = std::chrono::seconds(60);
        // The first client's reply is reset once nobody took any of it for
        // this long: what the test does before it looks is done well within
        // it, however busy the machine.
        limits.write = std::chrono::seconds(120);
        startGate(limits);
        const int listening = listeningSocket(port);
        ASSERT_GE(listening, 0);
        ASSERT_EQ(setsockopt(listening, SOL_SOCKET, SO_MAX_PACING_RATE, &kBytesASecond, sizeof kBytesASecond), 0);
        // The gate has room for more of a reply only once its client reads:
        // a third of the 4 MB its system holds is more than the first
        // client's system takes in minutes.
        const int sendBuffer = 2 << 20;
        ASSERT_EQ(setsockopt(listening, SOL_SOCKET, SO_SNDBUFFORCE, &sendBuffer, sizeof sendBuffer), 0);
        // The second client's system has room for 1 KB of its reply, which
        // comes at once.
        std::vector<int> stalled;
        for (const char* from : {"127.0.0.2", "127.0.0.3"}) {
            const int fd =
                stalled.empty() ? connectWithLargeBuffer(port, from, 512 * 1024) : connectFrom(port, from, 1024);
            ASSERT_GE(fd, 0);
            sockets.push_back(fd);
            stalled.push_back(fd);
            ASSERT_EQ(send(fd, get("/big").data(), get("/big").size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(get("/big").size()));
            ASSERT_TRUE(answers.waitServed(stalled.size()));
            ASSERT_TRUE(waitLoad(from, 0, 0));
        }
        // The first client's system takes more of its reply after the
        // second's began to wait; the gate looks twice a second.
        int before = 0;
        int now = 0;
        ASSERT_EQ(ioctl(stalled[0], FIONREAD, &before), 0);
        for (int i = 0; i < 3000 && now <= before; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            ASSERT_EQ(ioctl(stalled[0], FIONREAD, &now), 0);
        }
        ASSERT_GT(now, before) << "the first client's system took no more of its reply";
        std::this_thread::sleep_for(std::chrono::milliseconds(1500));
        int held = ask("127.0.0.4", get("/hold"));
        ASSERT_TRUE(waitLoad("127.0.0.4", 1, 0));

        RawReply newcomer = sendRaw(port, "GET /new HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "127.0.0.5");
        EXPECT_EQ(newcomer.status, 200) << newcomer.text;
        EXPECT_TRUE(waitClosed(stalled[0], true)) << "the reply stalled longest was kept";
        EXPECT_EQ(tcpState(stalled[1]), TCP_ESTABLISHED);
        answers.release();
        std::string received;
        EXPECT_EQ(readReply(held, received).body, "/hold");
        // Whichever reply still waits (the first, when the second went
        // instead), so that the gate's stop does not wait out the write limit.
        for (int fd : stalled) reset(fd);
    });
    if (!why.empty()) {
        GTEST_SKIP() << "no private network for the test (" << why << ")";
    }
}

// The system has no descriptor left for a newcomer, below the budget (the
// process opened files of its own): the gate still takes it, closing an idle
// connection to make room, or, with none to close, telling it 503 with a
// descriptor kept aside for that; the listening socket never goes quiet, and
// the log says so.
TEST_F(RequestGateTest, WithNoDescriptorLeftANewcomerIsStillAnsweredAndTheLogSaysSo) {
    const struct {
        const char* what;
        int idle;    // connections kept alive and idle beforehand
        int status;  // what the newcomer gets
    } cases[] = {
        {"an idle connection to close", 3, 200},
        {"nothing to close", 0, 503},
    };
    GateLimits limits;
    limits.loops = 1;
    limits.idle = limits.request = std::chrono::seconds(60);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        startGate(limits);
        std::vector<int> idle;
        for (int i = 0; i < c.idle; ++i) idle.push_back(keptAlive("127.0.0.2", "/idle" + std::to_string(i)));
        // The newcomer's own socket takes the last descriptor the limit allows.
        int lowest = dup(0);
        ASSERT_GE(lowest, 0);
        close(lowest);
        rlimit tight = before;
        tight.rlim_cur = static_cast<rlim_t>(lowest) + 1;
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
        RawReply newcomer = sendRaw(port, "GET /new HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "127.0.0.3");
        ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
        EXPECT_EQ(newcomer.status, c.status) << newcomer.text;
        if (!idle.empty()) {
            EXPECT_TRUE(waitClosed(idle[0])) << "the connection idle longest is still open";
            EXPECT_EQ(tcpState(idle[1]), TCP_ESTABLISHED);
        }
        EXPECT_TRUE(wasLogged("1 accepts found no descriptor left")) << [&] {
            std::lock_guard<std::mutex> lock(logMutex);
            std::string all;
            for (const std::string& line : logged) all += line + "\n";
            return all;
        }();
        gate->stop();
        gate.reset();
        std::lock_guard<std::mutex> lock(logMutex);
        logged.clear();
    }
}

// The descriptors of this process open on /dev/null, as the gate keeps its
// spare one.
size_t devNulls() {
    size_t count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(folder)) {
            char target[64] = "";
            const std::string path = std::string("/proc/self/fd/") + entry->d_name;
            const ssize_t size = readlink(path.c_str(), target, sizeof target - 1);
            if (size > 0 && std::string(target, static_cast<size_t>(size)) == "/dev/null") ++count;
        }
        closedir(folder);
    }
    return count;
}

// A socket bound to `from`, to be connected to the gate later, when no new
// descriptor may be made.
int boundSocket(const char* from) {
    sockaddr_storage local{};
    const socklen_t size = socketAddress(from, 0, &local);
    const int fd = socket(local.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd >= 0 && bind(fd, reinterpret_cast<sockaddr*>(&local), size) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The system has no descriptor left for a newcomer, and nothing may go for
// room: the only connection's request is with a worker. The newcomer is not
// turned away: it waits to be taken until that request is answered and its
// connection, idle now, can be closed for it.
TEST_F(RequestGateTest, WithNoDescriptorLeftANewcomerWaitsForAConnectionToBecomeIdle) {
    GateLimits limits;
    limits.loops = 1;
    limits.idle = limits.request = limits.slowRequest = std::chrono::seconds(60);
    startGate(limits);
    const int held = ask("127.0.0.2", get("/hold"));
    ASSERT_TRUE(waitLoad("127.0.0.2", 1, 0));
    const int newcomer = boundSocket("127.0.0.3");
    ASSERT_GE(newcomer, 0);
    sockets.push_back(newcomer);
    rlimit before{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &before), 0);
    // No descriptor is left below the limit.
    const int lowest = dup(0);
    ASSERT_GE(lowest, 0);
    close(lowest);
    rlimit tight = before;
    tight.rlim_cur = static_cast<rlim_t>(lowest);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &tight), 0);
    sockaddr_storage gateAddress{};
    const socklen_t size = socketAddress("127.0.0.1", port, &gateAddress);
    const std::string request = "GET /new HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    const bool sent = connect(newcomer, reinterpret_cast<sockaddr*>(&gateAddress), size) == 0 &&
                      send(newcomer, request.data(), request.size(), MSG_NOSIGNAL) ==
                          static_cast<ssize_t>(request.size());
    // Long enough for the gate to have looked, and found nothing to close.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    answers.release();
    std::string received;
    const ParsedReply reply = readReply(newcomer, received);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &before), 0);
    ASSERT_TRUE(sent);
    EXPECT_EQ(reply.status, 200) << received;
    EXPECT_EQ(reply.body, "/new");
    EXPECT_TRUE(waitClosed(held)) << "the connection that became idle is still open";
}

// The system has no descriptor left for a newcomer, and the only connection
// that may go for room is one whose next request waits in the line. Its site
// held its share and a worker counted as waiting on the database; another
// site's request waited for such a worker, and one worker was idle. As the
// first is answered, both may be taken: its worker takes the other site's,
// and the idle worker its next at once, so that the connection is idle
// again, and goes for the newcomer.
TEST_F(RequestGateTest, WithNoDescriptorLeftANewcomerHasTheRoomOfARequestAnIdleWorkerMayTake) {
    GateLimits limits;
    limits.loops = 1;
    // Three of the four may answer requests waiting on the database.
    limits.workers = 4;
    limits.idle = limits.request = std::chrono::seconds(60);
    // A newcomer that finds nothing to close waits this long before its 503.
    limits.slowRequest = std::chrono::seconds(5);
    startGate(limits, 0, 128, [](const std::string& target) { return target.rfind("/hold", 0) == 0; });
    const int kept = ask("127.0.0.2", get("/hold-a") + get("/clock"));
    ask("127.0.0.3", get("/hold-b"));
    ask("127.0.0.4", get("/hold-c"));
    ASSERT_TRUE(answers.waitServed(3));
    ask("127.0.0.5", get("/hold-d"));
    ASSERT_TRUE(waitLoad("127.0.0.5", 0, 1));
    answers.release("/hold-a");
    std::string received;
    EXPECT_EQ(readReply(kept, received).body, "/hold-a");
    EXPECT_EQ(readReply(kept, received, std::string::npos, 5).body, "/clock")
        << "the request behind waited in the line with a worker idle";
    const int newcomer = boundSocket("127.0.0.6");
    ASSERT_GE(newcomer, 0);
    sockets.push_back(newcomer);
    const std::vector<int> statuses = askWithFewDescriptors({newcomer}, 0, 15);
    ASSERT_EQ(statuses, std::vector<int>{200});
    EXPECT_TRUE(waitClosed(kept)) << "the idle connection was not closed for the newcomer";
}

// The descriptors this process holds open.
size_t openDescriptors() {
    size_t count = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (dirent* entry = readdir(folder)) count += entry->d_name[0] != '.' ? 1 : 0;
        closedir(folder);
    }
    return count;
}

// A new listening socket of 127.0.0.1 and its port; -1 when none was made.
int listeningSocket(int* port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 128) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) != 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    *port = ntohs(address.sin_port);
    return fd;
}

// Stops the gate on a thread of its own; whether the stop ended within a
// generous bound. A gate whose stop did not end is left to that thread.
bool stopEnds(std::unique_ptr<RequestGate>& gate) {
    struct Stopping {
        std::mutex mutex;
        std::condition_variable changed;
        bool ended = false;
    };
    auto stopping = std::make_shared<Stopping>();
    RequestGate* stopped = gate.get();
    std::thread([stopping, stopped] {
        stopped->stop();
        std::lock_guard<std::mutex> lock(stopping->mutex);
        stopping->ended = true;
        stopping->changed.notify_all();
    }).detach();
    std::unique_lock<std::mutex> lock(stopping->mutex);
    if (!stopping->changed.wait_for(lock, std::chrono::seconds(60), [&] { return stopping->ended; })) {
        gate.release();
        return false;
    }
    gate.reset();
    return true;
}

// Whichever call a loop of the gate is made with the system refuses (the epoll
// set or the wake-up, the one a stop writes to, of the first loop or of the
// last; the watch of the listening socket or of the wake-up), no gate is made:
// the refusal is thrown, naming the call and why, and nothing of the gate is
// left open, its listening socket closed too. With none refused, the gate is
// made and stops.
TEST_F(RequestGateTest, ALoopTheSystemRefusesEndsTheStartAndLeavesNothingOpen) {
    const struct {
        const char* call;  // none for a gate made
        int letThrough;    // the calls of it that go through first
        int error;
    } cases[] = {
        {"epoll_create1", 0, EMFILE}, {"eventfd", 0, EMFILE},   {"epoll_create1", 1, EMFILE}, {"eventfd", 1, EMFILE},
        {"epoll_ctl", 0, ENOSPC},     {"epoll_ctl", 1, ENOSPC}, {"epoll_ctl", 3, ENOSPC},     {nullptr, 0, 0},
    };
    GateLimits limits;
    limits.loops = 2;
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.call ? c.call : "nothing") + " refused after " + std::to_string(c.letThrough));
        const int listening = listeningSocket(&port);
        ASSERT_GE(listening, 0);
        const size_t before = openDescriptors();
        refusing::call = c.call;
        refusing::letThrough = c.letThrough;
        bool refused = false;
        try {
            gate = std::make_unique<RequestGate>(listening, limits, answers.serve(), [](const std::string&) {});
        } catch (const GateLoopRefused& loop) {
            refused = true;
            EXPECT_STREQ(loop.call, c.call);
            EXPECT_EQ(loop.error, c.error) << loop.what();
        }
        refusing::call = nullptr;
        EXPECT_EQ(refused, c.call != nullptr);
        if (gate) {
            EXPECT_TRUE(stopEnds(gate)) << "its stop did not end";
            continue;
        }
        EXPECT_EQ(openDescriptors(), before - 1) << "the gate left descriptors open, or its listening socket";
    }
}

// A listening descriptor that epoll will not watch (a file): no gate is made,
// the refusal names epoll_ctl and why, and the descriptor is closed.
TEST_F(RequestGateTest, AListeningDescriptorEpollWillNotWatchEndsTheStart) {
    const std::string path = (ge::test::makeTempDir("not-a-socket") / "file").string();
    const int file = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    try {
        RequestGate made(file, GateLimits(), answers.serve(), [](const std::string&) {});
        ADD_FAILURE() << "a gate was made";
    } catch (const GateLoopRefused& refused) {
        EXPECT_STREQ(refused.call, "epoll_ctl");
        EXPECT_EQ(refused.error, EPERM) << refused.what();
    }
    EXPECT_EQ(fcntl(file, F_GETFD), -1) << "the file is still open";
}

// Connections from another process, on descriptors of its own: `each` from
// every address of `from`, whose requests never come whole (a byte a second
// of `request`), each made again as soon as the gate ends it. The process is
// made at once, before the test starts threads of its own, and its
// connections come once it is told the port; it ends with the object, and in
// any case within a minute.
class AttackProcess {
  public:
    AttackProcess(const std::vector<std::string>& from, int each, const std::string& request) {
        int go[2];
        int made[2];
        if (pipe2(go, O_CLOEXEC) != 0) return;
        if (pipe2(made, O_CLOEXEC) != 0) {
            close(go[0]);
            close(go[1]);
            return;
        }
        _pid = fork();
        if (_pid == 0) {
            close(go[1]);
            close(made[0]);
            int port = 0;
            pollfd wait{go[0], POLLIN, 0};
            if (poll(&wait, 1, 60000) == 1 && read(go[0], &port, sizeof port) == sizeof port) {
                AttackClients attack(port, "127.0.0.1", from, each, request, std::chrono::seconds(1));
                for (int i = 0; i < 60000 && !attack.allMade(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
                const char one = 1;
                if (write(made[1], &one, 1) == 1) poll(&wait, 1, 60000);
            }
            _exit(0);
        }
        close(go[0]);
        close(made[1]);
        _go = go[1];
        _made = made[0];
    }
    ~AttackProcess() {
        if (_pid > 0) {
            kill(_pid, SIGKILL);
            waitpid(_pid, nullptr, 0);
        }
        if (_go >= 0) close(_go);
        if (_made >= 0) close(_made);
    }
    AttackProcess(const AttackProcess&) = delete;
    AttackProcess& operator=(const AttackProcess&) = delete;

    // Starts the connections to `port`; true once every one was made (within a generous bound).
    bool start(int port) {
        if (_pid <= 0 || write(_go, &port, sizeof port) != sizeof port) return false;
        pollfd wait{_made, POLLIN, 0};
        char one = 0;
        return poll(&wait, 1, 60000) == 1 && read(_made, &one, 1) == 1;
    }

  private:
    pid_t _pid = -1;
    int _go = -1;
    int _made = -1;
};

// The system has no descriptor left for newcomers, and a thousand
// connections whose requests never come whole (a byte a second) wait in the
// queue ahead of some players', each made again as soon as the gate ends it.
// With room for some forty connections, and each of those going for a
// newcomer only once its request has been coming for a second, taking the
// queue one newcomer for each would keep the players waiting for half a
// minute. Every player is answered all the same, with its reply or 503, long
// before that.
TEST_F(RequestGateTest, WithNoDescriptorLeftNewcomersBehindRequestsThatNeverComeWholeAreAnswered) {
    constexpr int kRoom = 40;
    constexpr int kPlayers = 4;
    constexpr int kBoundSeconds = 15;
    allowManyConnections();
    // 1,024 of them, 8 from each address: under the cap per client, and
    // under its rate too while their connections are closed for room.
    AttackProcess slow(numbered("127.1.0.%d", 128), 8,
                       "GET /slow HTTP/1.1\r\nHost: x\r\nX-Slow: " + std::string(200, 'x'));
    GateLimits limits;
    limits.loops = 1;
    startGate(limits, 0, 4096);
    // One request answered first: whatever the first answer makes once in
    // this process is made before the limit is lowered.
    ASSERT_EQ(sendRaw(port, "GET /first HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "127.0.6.100").status, 200);
    std::vector<int> players;
    for (const std::string& from : numbered("127.0.6.%d", kPlayers)) {
        players.push_back(boundSocket(from.c_str()));
        ASSERT_GE(players.back(), 0);
        sockets.push_back(players.back());
    }
    bool attacking = false;
    const std::vector<int> statuses =
        askWithFewDescriptors(players, kRoom, kBoundSeconds, [&] { attacking = slow.start(port); });
    ASSERT_TRUE(attacking) << "the connections of the other process were not all made";
    for (int i = 0; i < kPlayers; ++i) {
        const int status = statuses[static_cast<size_t>(i)];
        EXPECT_TRUE(status == 200 || status == 503) << "player " << i << " got " << status << " (0: no answer)";
    }
    EXPECT_TRUE(wasLogged("accepts found no descriptor left"));
}

// The system has no descriptor left for newcomers coming to several loops at
// once: every newcomer is still answered, an idle connection being closed for
// it on whichever loop holds one, and the gate keeps its descriptor aside
// throughout, so that it never goes quiet while something may go for room.
TEST_F(RequestGateTest, WithNoDescriptorLeftNewcomersOnEveryLoopAreAnsweredAndTheSpareStays) {
    constexpr int kIdle = 32;
    constexpr int kNewcomers = 24;
    GateLimits limits;
    limits.loops = 4;
    limits.idle = limits.request = std::chrono::seconds(60);
    const size_t before = devNulls();
    startGate(limits);
    ASSERT_EQ(devNulls(), before + 1);
    std::vector<int> idle;
    for (int i = 0; i < kIdle; ++i) {
        const std::string from = "127.0.3." + std::to_string(i + 1);
        idle.push_back(keptAlive(from.c_str(), "/idle" + std::to_string(i)));
    }
    std::vector<int> newcomers;
    for (const std::string& from : numbered("127.0.4.%d", kNewcomers)) {
        newcomers.push_back(boundSocket(from.c_str()));
        ASSERT_GE(newcomers.back(), 0);
        sockets.push_back(newcomers.back());
    }
    const std::vector<int> statuses = askWithFewDescriptors(newcomers, 0, 10);
    EXPECT_EQ(statuses, std::vector<int>(kNewcomers, 200));
    // Room came from the newcomers that closed before (closing in stages, they
    // go first) and from idle connections.
    int closed = 0;
    for (int fd : idle) closed += tcpState(fd) == TCP_ESTABLISHED ? 0 : 1;
    EXPECT_GT(closed, 0) << "no idle connection was closed for the newcomers";
    // A newcomer taken with it is answered while another loop may still be
    // closing for it what keeps it aside again.
    for (int i = 0; i < 300 && devNulls() != before + 1; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(devNulls(), before + 1) << "the spare descriptor was lost";
    EXPECT_EQ(sendRaw(port, "GET /after HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "127.0.5.1").status, 200);
    EXPECT_TRUE(wasLogged("accepts found no descriptor left"));
}

// The budget full, room is made from requests still coming the slow-request
// limit after they began, after idle connections and in the order the
// requests began; a request begun more lately is kept, and a newcomer that
// finds only it is turned away.
TEST_F(RequestGateTest, AFullBudgetClosesRequestsSlowToArriveAfterIdleOnes) {
    constexpr auto kSlow = std::chrono::seconds(2);
    const std::string begun = "GET /slow HTTP/1.1\r\nHo";
    // A round whose last newcomer came once the fresh request was no longer
    // younger than the limit tells nothing of it: it is played again, as on
    // a busy machine.
    bool told = false;
    for (int round = 0; round < 5 && !told; ++round) {
        SCOPED_TRACE(round);
        answers.restart();
        GateLimits limits;
        limits.loops = 1;
        limits.maxConnections = 4;
        limits.idle = limits.request = limits.write = std::chrono::seconds(60);
        limits.slowRequest = kSlow;
        startGate(limits);
        const int idle = keptAlive("127.0.0.2", "/idle");
        const int slowA = ask("127.0.0.3", begun);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const int slowB = ask("127.0.0.4", begun);
        std::this_thread::sleep_for(kSlow + std::chrono::milliseconds(200));
        const auto freshBegan = std::chrono::steady_clock::now();
        const int fresh = ask("127.0.0.5", begun);
        const struct {
            const char* from;
            int closed;
            std::vector<int> kept;
        } newcomers[] = {
            {"127.0.0.6", idle, {slowA, slowB, fresh}},
            {"127.0.0.7", slowA, {slowB, fresh}},
            {"127.0.0.8", slowB, {fresh}},
        };
        size_t served = 1;
        for (const auto& newcomer : newcomers) {
            SCOPED_TRACE(newcomer.from);
            ask(newcomer.from, get(std::string("/hold-") + newcomer.from));
            ASSERT_TRUE(answers.waitServed(++served));
            EXPECT_TRUE(waitClosed(newcomer.closed));
            for (int fd : newcomer.kept) EXPECT_EQ(tcpState(fd), TCP_ESTABLISHED);
        }
        const RawReply last = sendRaw(port, "GET /last HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "127.0.0.9");
        if (std::chrono::steady_clock::now() - freshBegan < kSlow - std::chrono::milliseconds(100)) {
            told = true;
            EXPECT_EQ(last.status, 503) << last.text;
            EXPECT_EQ(tcpState(fresh), TCP_ESTABLISHED) << "a request begun under the limit ago went for room";
        }
        answers.release();
        gate->stop();
        gate.reset();
    }
    EXPECT_TRUE(told) << "no round was played within the slow-request limit";
}

// With nothing to close by its kind (no connection closing, idle, slow or
// stalled anywhere), a newcomer from a site that holds fewer connections than
// the one holding most is still taken while that one holds more than an even
// share: the newest of its connections that has no worker goes instead. A
// site never gives way to itself, nor one holding no more than the newcomer's.
TEST_F(RequestGateTest, ASiteHoldingMoreThanItsShareGivesWayToANewcomerFromOneHoldingFewer) {
    const struct {
        const char* what;
        int fresh;              // connections of 127.0.0.2 that have sent nothing yet
        const char* heldFrom;   // the site of the connections whose requests a worker holds
        int held;
        const char* newcomer;
        int status;
    } cases[] = {
        {"a newcomer from a site holding none", 2, "127.0.0.2", 6, "127.0.0.3", 200},
        {"a newcomer from the site holding most", 2, "127.0.0.2", 6, "127.0.0.2", 503},
        {"every site holding as many as the newcomer's", 1, "127.0.0.4", 1, "127.0.0.3", 503},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answers.restart();
        GateLimits limits;
        limits.loops = 1;
        limits.maxConnections = static_cast<size_t>(c.fresh + c.held);
        // Nothing ends, or becomes slow, while the test runs.
        limits.idle = limits.request = limits.write = limits.slowRequest = std::chrono::seconds(60);
        startGate(limits);
        // The fresh ones first: once the later ones are in hand, the gate has
        // taken them all (it takes connections in the order they came).
        std::vector<int> fresh;
        for (int i = 0; i < c.fresh; ++i) {
            fresh.push_back(connectFrom(port, "127.0.0.2"));
            ASSERT_GE(fresh.back(), 0);
            sockets.push_back(fresh.back());
        }
        std::vector<int> held;
        for (int i = 0; i < c.held; ++i) held.push_back(ask(c.heldFrom, get("/hold" + std::to_string(i))));
        ASSERT_TRUE(waitLoad(c.heldFrom, static_cast<size_t>(c.held), 0));

        RawReply newcomer = sendRaw(port, "GET /new HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", c.newcomer);
        EXPECT_EQ(newcomer.status, c.status) << newcomer.text;
        if (c.status == 200) {
            EXPECT_TRUE(waitClosed(fresh.back())) << "the newest connection of the site holding most is still open";
            EXPECT_EQ(tcpState(fresh.front()), TCP_ESTABLISHED) << "an older one went instead of the newest";
            EXPECT_TRUE(wasLogged("1 of a site holding more than its share were closed"));
        } else {
            for (int fd : fresh) EXPECT_EQ(tcpState(fd), TCP_ESTABLISHED);
        }
        for (int fd : held) EXPECT_EQ(tcpState(fd), TCP_ESTABLISHED) << "a request in hand was cut";
        answers.release();
        gate->stop();
        gate.reset();
        std::lock_guard<std::mutex> lock(logMutex);
        logged.clear();
    }
}

// A request that has come whole is never cut to make room, even before the
// gate has read it: here the site holding most connections opens one more,
// whose request is in its socket when a newcomer from another site finds the
// budget full, both taken at one go. The site gives way with the newest of
// its connections that has sent nothing, and both requests are answered.
TEST_F(RequestGateTest, ARequestThatHasComeIsNeverCutForANewcomer) {
    GateLimits limits;
    limits.loops = 1;
    limits.maxConnections = 8;
    // Nothing ends, or becomes slow, while the test runs.
    limits.idle = limits.request = limits.write = limits.slowRequest = std::chrono::seconds(60);
    startGate(limits);
    const int fresh = connectFrom(port, "127.0.0.2");
    ASSERT_GE(fresh, 0);
    sockets.push_back(fresh);
    for (int i = 0; i < 6; ++i) ask("127.0.0.2", get("/hold" + std::to_string(i)));
    ASSERT_TRUE(waitLoad("127.0.0.2", 6, 0));
    int whole = -1;
    int newcomer = -1;
    {
        // The gate takes no connection while the test holds its accept lock:
        // the two wait to be taken together, the first with its request there.
        KeptDescriptors::Alone noAccepts;
        whole = ask("127.0.0.2", get("/whole"));
        newcomer = ask("127.0.0.3", "GET /new HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string received;
    EXPECT_EQ(readReply(newcomer, received).status, 200);
    received.clear();
    const ParsedReply answered = readReply(whole, received);
    EXPECT_EQ(answered.status, 200) << "the request that had come was cut";
    EXPECT_EQ(answered.body, "/whole");
    EXPECT_TRUE(waitClosed(fresh)) << "the newest connection that had sent nothing is still open";
    EXPECT_TRUE(wasLogged("1 of a site holding more than its share were closed"));
}

// A request slow to come whose last bytes arrive while the gate is taking a
// newcomer is not cut for it: they wait in its socket, unread, and the
// request is whole. The slow request begun next goes instead, and both the
// request that came and the newcomer are answered.
TEST_F(RequestGateTest, ASlowRequestWhoseLastBytesHaveComeIsNeverCutForANewcomer) {
    constexpr auto kSlow = std::chrono::milliseconds(200);
    GateLimits limits;
    limits.loops = 1;
    limits.maxConnections = 2;
    limits.idle = limits.request = limits.write = std::chrono::seconds(60);
    limits.slowRequest = kSlow;
    startGate(limits);
    const std::string begun = "GET /slow HTTP/1.1\r\nHo";
    const int whole = ask("127.0.0.2", begun);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const int next = ask("127.0.0.3", begun);
    // Long after the limit: the gate, looking ten times a second, has filed
    // both as slow, the first begun first.
    std::this_thread::sleep_for(kSlow + std::chrono::seconds(1));
    int newcomer = -1;
    {
        // The gate takes no connection while the test holds its accept lock:
        // woken by the newcomer, it waits for the lock, and the last bytes of
        // the first request come meanwhile.
        KeptDescriptors::Alone noAccepts;
        newcomer = ask("127.0.0.4", "GET /new HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        const std::string rest = "st: x\r\n\r\n";
        ASSERT_EQ(send(whole, rest.data(), rest.size(), MSG_NOSIGNAL), static_cast<ssize_t>(rest.size()));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string received;
    const ParsedReply answered = readReply(whole, received);
    EXPECT_EQ(answered.status, 200) << "the request whose last bytes had come was cut";
    EXPECT_EQ(answered.body, "/slow");
    received.clear();
    EXPECT_EQ(readReply(newcomer, received).status, 200);
    EXPECT_TRUE(waitClosed(next)) << "the slow request begun next is still open";
}

// Newcomers turned away while the budget is full of requests being answered
// are told 503 in stages, beyond the budget. Closing them makes no room: the
// newcomers after them are turned away too, not taken in their place, so that
// what the budget is passed by does not become connections it holds.
TEST_F(RequestGateTest, NewcomersAreNotTakenInThePlaceOfThoseTurnedAwayBeyondTheBudget) {
    GateLimits limits;
    limits.loops = 1;
    limits.maxConnections = 2;
    // Nothing ends, or becomes slow, while the test runs.
    limits.idle = limits.request = limits.write = limits.slowRequest = std::chrono::seconds(60);
    startGate(limits);
    for (int i = 0; i < 2; ++i) ask("127.0.0.2", get("/hold" + std::to_string(i)));
    ASSERT_TRUE(waitLoad("127.0.0.2", 2, 0));
    // Their 503s read, the first newcomers keep their connections open: the
    // gate closes them in stages, and they go first when room is wanted.
    for (const std::string& from : numbered("127.0.2.%d", 3)) {
        const int fd = ask(from.c_str(), get("/first"));
        std::string received;
        EXPECT_EQ(readReply(fd, received).status, 503) << from;
    }
    for (const std::string& from : numbered("127.0.1.%d", 3)) {
        const RawReply next = sendRaw(port, "GET /next HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", from.c_str());
        EXPECT_EQ(next.status, 503) << from << " was taken beyond the budget: " << next.text;
    }
    answers.release();
    std::vector<std::string> served = answers.served();
    std::sort(served.begin(), served.end());
    EXPECT_EQ(served, (std::vector<std::string>{"/hold0", "/hold1"}));
}

// A connection from `from` whose first bytes, `data`, come with its opening
// (TCP Fast Open, which the network must allow without a cookie), so that they
// are there before the gate takes the connection; -1 when it cannot be made.
int connectWithData(int port, const char* from, const std::string& data) {
    const int fd = boundSocket(from);
    if (fd < 0) return -1;
    sockaddr_storage gate{};
    const socklen_t size = socketAddress("127.0.0.1", port, &gate);
    if (sendto(fd, data.data(), data.size(), MSG_FASTOPEN | MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&gate), size) !=
        static_cast<ssize_t>(data.size())) {
        close(fd);
        return -1;
    }
    return fd;
}

// A newcomer that is turned away gets its 503 whole, and then the end of the
// connection, not a reset, also when its request (and more) is there before
// the gate takes the connection: over its client's cap, or with the budget
// full and nothing to close.
TEST_F(RequestGateTest, ATurnedAwayNewcomerGetsIts503WholeAndThenTheClose) {
    const struct {
        const char* what;
        int perClient;
        size_t budget;
    } cases[] = {
        {"over its client's cap", 1, 0},
        {"the budget full with nothing to close", 0, 1},
    };
    std::string why = inPrivateNetwork({}, [&] {
        // Data with the opening, from clients without a cookie, to every listening socket.
        std::ofstream fastOpen("/proc/sys/net/ipv4/tcp_fastopen");
        fastOpen << 0x607;
        fastOpen.close();
        ASSERT_TRUE(fastOpen.good());
        for (const auto& c : cases) {
            SCOPED_TRACE(c.what);
            answers.restart();
            GateLimits limits;
            limits.loops = 1;
            limits.maxConnectionsPerClient = c.perClient;
            limits.maxConnections = c.budget;
            limits.idle = limits.request = std::chrono::seconds(60);
            startGate(limits);
            ask("127.0.0.2", get("/hold"));
            ASSERT_TRUE(answers.waitServed(1));
            // A second on, the client's rate (one a second more, for a cap of
            // one) is not what holds it back: its cap is.
            if (c.perClient > 0) std::this_thread::sleep_for(std::chrono::milliseconds(1100));
            const int newcomer = connectWithData(port, "127.0.0.2", get("/new") + std::string(1000, 'x'));
            ASSERT_GE(newcomer, 0);
            sockets.push_back(newcomer);
            bool reset = false;
            const std::string reply = readSlowly(newcomer, 4096, std::chrono::milliseconds(0), 0, &reset);
            EXPECT_EQ(reply.rfind("HTTP/1.1 503", 0), 0u) << reply;
            EXPECT_FALSE(reset) << "the connection was reset after the 503";
            answers.release();
            gate->stop();
            gate.reset();
        }
    });
    if (!why.empty()) {
        GTEST_SKIP() << "no private network for the test (" << why << ")";
    }
}
// A client whose connections the gate had to end (their replies never taken)
// is refused at once, with a prewritten 503, before its request is read; a
// busy site whose players each open a connection per request, all of them
// ending well, is served whatever their number.
TEST_F(RequestGateTest, AClientWhoseConnectionsEndBadlyIsRefusedAtOnceAndABusySiteIsServed) {
    constexpr int kNeverRead = 64;  // the cap per client, as deployed
    constexpr int kPlayers = 64;
    // Twice what the site may open at once (a quarter of its cap, 256): only
    // connections that give their part back as they end let them all in.
    constexpr int kRequestsEach = 8;
    std::vector<std::string> players;
    for (int i = 1; i <= kPlayers; ++i) players.push_back("2001:db8:5:" + std::to_string(i) + "::1");
    std::string why = inPrivateNetwork(players, [&] {
        GateLimits limits;
        limits.write = std::chrono::seconds(1);
        limits.idle = limits.request = std::chrono::seconds(60);
        // The players come to the gate on ::.
        int fd = socket(AF_INET6, SOCK_STREAM | SOCK_CLOEXEC, 0);
        ASSERT_GE(fd, 0);
        const int sendBuffer = 64 * 1024;
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &sendBuffer, sizeof sendBuffer);
        sockaddr_in6 any{};
        any.sin6_family = AF_INET6;
        any.sin6_addr = in6addr_any;
        ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
        ASSERT_EQ(listen(fd, 1024), 0);
        socklen_t size = sizeof any;
        getsockname(fd, reinterpret_cast<sockaddr*>(&any), &size);
        port = ntohs(any.sin6_port);
        gate = std::make_unique<RequestGate>(fd, limits, answers.serve(), [](const std::string&) {});

        // From here on, the client earns one connection a second.
        const auto began = std::chrono::steady_clock::now();
        const auto secondsSince = [&began] {
            return static_cast<int>(
                std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count());
        };
        std::vector<int> neverRead;
        for (int i = 0; i < kNeverRead; ++i) {
            const int reader = connectFrom(port, "127.0.0.2", 1024);
            ASSERT_GE(reader, 0);
            sockets.push_back(reader);
            neverRead.push_back(reader);
            ASSERT_EQ(send(reader, get("/large").data(), get("/large").size(), MSG_NOSIGNAL),
                      static_cast<ssize_t>(get("/large").size()));
        }
        // Each takes nothing of its reply for the write limit, and is reset.
        for (int reader : neverRead) ASSERT_TRUE(waitClosed(reader, true));
        // It goes on, with more connections at once than it may have earned
        // since it began, however long that took: those beyond what it
        // earned are refused unread, at once. Those let in take nothing of
        // their replies either, and are reset before it goes on (so that it
        // stays below its cap). What it was let in is never more than it
        // earned in the time that passed.
        constexpr int kMore = 8;
        const size_t servedBefore = answers.served().size();
        int asked = 0;
        int letIn = 0;
        int refused = 0;
        for (int round = 0; round < 5 && refused < kMore / 2; ++round) {
            const int earned = std::min(kNeverRead, std::max(0, secondsSince() + 1 - letIn));
            std::vector<int> readers;
            for (int i = 0; i < earned + kMore; ++i) {
                const int reader = connectFrom(port, "127.0.0.2", 1024);
                ASSERT_GE(reader, 0);
                readers.push_back(reader);
                send(reader, get("/large").data(), get("/large").size(), MSG_NOSIGNAL);
            }
            std::vector<int> answered;
            for (int reader : readers) {
                std::string received;
                const ParsedReply reply = readReply(reader, received, 64, 10);
                if (received.rfind("HTTP/1.1 503", 0) == 0 || reply.status == 503) {
                    ++refused;
                } else if (received.rfind("HTTP/1.1 200", 0) == 0) {
                    answered.push_back(reader);
                }
            }
            for (int reader : answered) EXPECT_TRUE(waitClosed(reader, true));
            for (int reader : readers) close(reader);
            asked += static_cast<int>(readers.size());
            letIn += static_cast<int>(answered.size());
        }
        const int seconds = secondsSince();
        EXPECT_GE(refused, kMore / 2);
        EXPECT_EQ(refused + letIn, asked) << "some got neither a reply nor a refusal";
        EXPECT_LE(letIn, seconds + 1) << "let in beyond what it earned in " << seconds << " s";
        EXPECT_LE(answers.served().size(), servedBefore + letIn) << "a refused request was read";
        RawReply elsewhere = sendRaw(port, "GET /elsewhere HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
                                     "127.0.0.3");
        EXPECT_EQ(elsewhere.status, 200) << elsewhere.text;

        std::atomic<int> answered{0};
        std::vector<std::thread> site;
        for (const std::string& player : players) {
            site.emplace_back([&, player] {
                for (int k = 0; k < kRequestsEach; ++k) {
                    const std::string request =
                        "GET /player HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
                    if (sendRaw(port, request, player.c_str()).status == 200) ++answered;
                }
            });
        }
        for (std::thread& thread : site) thread.join();
        EXPECT_EQ(answered.load(), kPlayers * kRequestsEach);
    });
    if (!why.empty()) {
        GTEST_SKIP() << "no private network for the test (" << why << ")";
    }
}

// Whether the first bytes of a reply have come on `fd`, within a generous
// bound, leaving them to be read.
bool replyBegun(int fd) {
    pollfd wait{fd, POLLIN, 0};
    char first = 0;
    return poll(&wait, 1, 30000) > 0 && recv(fd, &first, 1, MSG_PEEK | MSG_DONTWAIT) == 1;
}

// The status of the reply begun on `fd`, leaving it to be read; 0 when its
// status line did not come whole within a generous bound.
int statusBegun(int fd) {
    const std::string begins = "HTTP/1.1 ";
    char line[12];
    for (int i = 0; i < 10000; ++i) {
        const ssize_t got = recv(fd, line, sizeof line, MSG_PEEK | MSG_DONTWAIT);
        if (got == static_cast<ssize_t>(sizeof line)) {
            return std::string(line, begins.size()) == begins ? std::atoi(std::string(line + 9, 3).c_str()) : 0;
        }
        if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) return 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return 0;
}

// A client is held to its rate only for what it did. Its replies, larger than
// its receive window, are still on their way when its connections end: when
// it closes them without reading, that counts against it, and it is let in no
// more than it may open at once and has earned since (one a second), however
// long its connections took; when the server closes them to make room for
// its newer ones, the bytes on their way count against nobody, and the
// client, reading them all later, is never refused.
TEST_F(RequestGateTest, AClientIsChargedForRepliesItLeftUnreadNotForThoseOnTheirWayAtTheServersClose) {
    constexpr int kAtOnce = 64;        // what a client may open at once
    constexpr int kConnections = 100;  // far beyond that
    const std::string path = "/reply-" + std::string(6000, 'r');
    const struct {
        const char* what;
        bool clientCloses;  // else the server closes them for room
        bool charged;
    } cases[] = {
        {"the client closes without reading", true, true},
        {"the server closes for room", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        answers.restart();
        GateLimits limits;
        limits.loops = 1;
        // Each newcomer of the client's closes the one idle longest, the
        // client's own but for the last two.
        limits.maxConnections = c.clientCloses ? 0 : 2;
        limits.idle = limits.request = limits.write = std::chrono::seconds(60);
        startGate(limits);
        // From here on, the client earns one connection a second.
        const auto began = std::chrono::steady_clock::now();
        std::vector<int> open;
        int letIn = 0;
        int refused = 0;
        const auto count = [&](int status) {
            if (status == 200) ++letIn;
            if (status == 503) ++refused;
        };
        for (int i = 0; i < kConnections; ++i) {
            const int fd = connectFrom(port, "127.0.0.2", 1024);
            ASSERT_GE(fd, 0);
            sockets.push_back(fd);
            ASSERT_EQ(send(fd, get(path).data(), get(path).size(), MSG_NOSIGNAL), static_cast<ssize_t>(get(path).size()));
            ASSERT_TRUE(replyBegun(fd)) << i;
            // Given back to the gate, its reply in the system's hands: a close
            // comes to the gate, not to the worker still looking for a next
            // request on it.
            ASSERT_TRUE(waitLoad("127.0.0.2", 0, 0));
            if (c.clientCloses) {
                count(statusBegun(fd));
                // Unread bytes in hand: the close is a reset, the rest of the
                // reply never taken.
                close(fd);
                sockets.pop_back();
                continue;
            }
            // The next newcomer but one finds it idle.
            open.push_back(fd);
        }
        // Every connection was answered, and every reply arrives whole.
        for (int fd : open) {
            std::string received;
            const ParsedReply reply = readReply(fd, received);
            count(reply.status);
            EXPECT_TRUE(reply.status == 503 || reply.body == path) << reply.status;
        }
        RawReply more = sendRaw(port, "GET /more HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "127.0.0.2");
        count(more.status);
        // Whole seconds, rounded up: what it may have earned at most.
        const int earned = static_cast<int>(
            std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count() + 1);
        EXPECT_EQ(letIn + refused, kConnections + 1) << "some got neither a reply nor a refusal";
        if (c.charged) {
            EXPECT_LE(letIn, kAtOnce + earned) << "let in beyond what it earned in " << earned << " s";
        } else {
            EXPECT_EQ(refused, 0);
        }
        gate->stop();
        gate.reset();
    }
}

// The gate's end of a connection of the test's: its descriptor in this
// process and the socket it names; none (-1) when it was not found within a
// generous bound. Looked for while the connection lasts.
struct GateEnd {
    int fd = -1;
    ino_t socket = 0;
};

GateEnd gateEnd(int fd) {
    sockaddr_storage client{};
    sockaddr_storage gate{};
    socklen_t size = sizeof client;
    getsockname(fd, reinterpret_cast<sockaddr*>(&client), &size);
    size = sizeof gate;
    getpeername(fd, reinterpret_cast<sockaddr*>(&gate), &size);
    const auto same = [](const sockaddr_storage& a, const sockaddr_storage& b) {
        const auto& x = reinterpret_cast<const sockaddr_in&>(a);
        const auto& y = reinterpret_cast<const sockaddr_in&>(b);
        return x.sin_family == y.sin_family && x.sin_port == y.sin_port && x.sin_addr.s_addr == y.sin_addr.s_addr;
    };
    for (int i = 0; i < 3000; ++i) {
        DIR* folder = opendir("/proc/self/fd");
        if (!folder) return {};
        std::vector<int> open;
        while (const dirent* entry = readdir(folder)) open.push_back(std::atoi(entry->d_name));
        closedir(folder);
        for (int candidate : open) {
            struct stat before{};
            struct stat after{};
            sockaddr_storage local{};
            sockaddr_storage peer{};
            socklen_t localSize = sizeof local;
            socklen_t peerSize = sizeof peer;
            // The same socket throughout: the gate may close and reuse a
            // descriptor meanwhile.
            if (candidate == fd || fstat(candidate, &before) != 0 || !S_ISSOCK(before.st_mode) ||
                getsockname(candidate, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
                getpeername(candidate, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0 ||
                fstat(candidate, &after) != 0 || after.st_ino != before.st_ino) {
                continue;
            }
            if (same(local, gate) && same(peer, client)) return {candidate, before.st_ino};
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
}

// Waits (within a generous bound) until the gate has closed its end.
bool waitGateClosed(const GateEnd& end) {
    const std::string path = "/proc/self/fd/" + std::to_string(end.fd);
    const std::string names = "socket:[" + std::to_string(end.socket) + "]";
    for (int i = 0; i < 6000; ++i) {
        char target[64] = "";
        const ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length < 0 || std::string(target, static_cast<size_t>(length)) != names) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

// A connection's part of its client's rate goes back with its place as its
// last reply begins, and is taken again when the client then closes it
// without reading the rest; also when a newcomer of the client was let in on
// it in between, the client then owing it. Each newcomer here is let in
// after the last reply of the connection before it began, and that
// connection is closed unread, the gate seeing the close, before the
// newcomer's own last reply begins: the client is let in no more than it may
// open at once and has earned since (one a second). (A connection the gate
// closes itself, its two seconds of closing in stages over before it saw the
// client's close, charges nobody; the bound grows by those.)
TEST_F(RequestGateTest, AClientIsChargedForALastReplyItLeftUnreadThoughANewcomerSpentItsPartFirst) {
    constexpr int kAtOnce = 4;
    constexpr int kNewcomers = 40;  // far beyond that
    // Longer than the client's receive window: most of it stays with the gate.
    const std::string path = "/reply-" + std::string(6000, 'r');
    const std::string last = "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    GateLimits limits;
    limits.loops = 1;
    limits.maxConnectionsPerClient = kAtOnce;
    limits.idle = limits.request = limits.write = std::chrono::seconds(60);
    startGate(limits);
    // From here on, the client earns one connection a second.
    const auto began = std::chrono::steady_clock::now();
    int letIn = 0;
    int refused = 0;
    int lingeredOut = 0;  // those the gate may have closed itself
    int unread = -1;      // the connection whose last reply has begun
    GateEnd unreadEnd;
    std::chrono::steady_clock::time_point lastSent;
    for (int i = 0; i < kNewcomers; ++i) {
        const int fd = connectFrom(port, "127.0.0.2", 1024);
        ASSERT_GE(fd, 0);
        sockets.push_back(fd);
        ASSERT_EQ(send(fd, get("/newcomer").data(), get("/newcomer").size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(get("/newcomer").size()));
        std::string received;
        const int status = readReply(fd, received).status;
        ASSERT_TRUE(status == 200 || status == 503) << status;
        if (unread >= 0) {
            reset(unread);
            ASSERT_TRUE(waitGateClosed(unreadEnd)) << i;
            if (std::chrono::steady_clock::now() - lastSent >= std::chrono::seconds(2)) ++lingeredOut;
            unread = -1;
        }
        if (status == 503) {
            ++refused;
            continue;
        }
        ++letIn;
        lastSent = std::chrono::steady_clock::now();
        ASSERT_EQ(send(fd, last.data(), last.size(), MSG_NOSIGNAL), static_cast<ssize_t>(last.size()));
        ASSERT_EQ(statusBegun(fd), 200) << i;
        unreadEnd = gateEnd(fd);
        ASSERT_GE(unreadEnd.fd, 0) << i;
        unread = fd;
    }
    if (unread >= 0) reset(unread);
    // Whole seconds, rounded up: what it may have earned at most.
    const int earned = static_cast<int>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - began).count() + 1);
    EXPECT_EQ(letIn + refused, kNewcomers);
    EXPECT_LE(letIn, kAtOnce + earned + lingeredOut)
        << "let in beyond what it earned in " << earned << " s (" << lingeredOut << " closed by the gate itself)";
}

// Memory that many connections took goes back to the system off the loops:
// while the system takes its time over it, newcomers are answered and a stop
// goes on; and a stop, which closes many connections at once, gives nothing
// back, so that it is not held up by it.
TEST_F(RequestGateTest, MemoryGoesBackOffTheLoopsAndNotDuringAStop) {
    constexpr int kClients = 10;
    constexpr int kEach = 30;  // 300 connections together, a peak worth giving memory back after
    // Lets a held trim go on, at the latest when the test ends.
    struct LetGo {
        void operator()() {
            std::lock_guard<std::mutex> lock(trimming::mutex);
            trimming::hold = false;
            trimming::changed.notify_all();
        }
        ~LetGo() { (*this)(); }
    } letGo;
    const std::vector<std::string> clients = numbered("127.0.5.%d", kClients);
    GateLimits limits;
    limits.loops = 1;
    limits.idle = limits.request = std::chrono::seconds(60);

    {
        std::lock_guard<std::mutex> lock(trimming::mutex);
        trimming::hold = true;
        trimming::calls = 0;
    }
    startGate(limits);
    std::vector<int> many;
    for (const std::string& from : clients) {
        for (int i = 0; i < kEach; ++i) many.push_back(keptAlive(from.c_str(), "/many"));
    }
    // All but one client's connections go: the gate then holds under half of its peak.
    for (auto fd = many.begin() + kEach; fd != many.end(); ++fd) {
        close(*fd);
        sockets.erase(std::find(sockets.begin(), sockets.end(), *fd));
    }
    {
        std::unique_lock<std::mutex> lock(trimming::mutex);
        ASSERT_TRUE(trimming::changed.wait_for(lock, std::chrono::seconds(60), [] { return trimming::calls > 0; }))
            << "no memory was given back after most connections went";
    }
    RawReply meanwhile = sendRaw(port, "GET /meanwhile HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n", "127.0.0.3");
    EXPECT_EQ(meanwhile.status, 200) << "no answer while memory was being given back: " << meanwhile.text;
    // A stop goes on beside it: the idle connections left are closed while
    // memory is still being given back.
    std::thread stopping([&] { gate->stop(); });
    bool closed = false;
    readUntilClosed(many.front(), &closed);
    EXPECT_TRUE(closed) << "the stop waited for memory being given back";
    letGo();
    stopping.join();
    gate.reset();

    // The stop ends connections on several loops at once, whose clients take
    // none of their replies: it waits for them up to its deadline.
    limits.loops = 4;
    limits.write = std::chrono::seconds(2);
    const size_t servedBefore = answers.served().size();
    startGate(limits, 64 << 10);
    for (const std::string& from : clients) {
        for (int i = 0; i < kEach; ++i) ask(from.c_str(), get("/large"));
    }
    ASSERT_TRUE(answers.waitServed(servedBefore + kClients * kEach));
    {
        std::lock_guard<std::mutex> lock(trimming::mutex);
        trimming::calls = 0;
    }
    gate->stop();
    std::lock_guard<std::mutex> lock(trimming::mutex);
    EXPECT_EQ(trimming::calls, 0) << "memory was given back during the stop";
}

}  // namespace
}  // namespace velloria::test
