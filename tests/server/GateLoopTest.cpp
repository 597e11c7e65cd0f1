// One loop of the gate on its own, beside a loop the test plays: its lists
// are in the same budget, so that the test asks the real loop for room as
// another loop would, whichever loop the system would have handed a newcomer.
#include "GateLoop.h"
#include "server/ServerFixture.h"

#include <netinet/tcp.h>

#include <atomic>
#include <thread>
#include <vector>

namespace velloria::test {
namespace {

// The state of the client's end of a connection (TCP_ESTABLISHED while the
// server keeps it).
int tcpState(int fd) {
    tcp_info info{};
    socklen_t size = sizeof info;
    if (getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) != 0) return -1;
    return info.tcpi_state;
}

class GateLoopTest : public testing::Test {
  protected:
    GateLoopTest()
        : line(2, true, [](LineJob&& job) { GateLoop::answer(std::move(job)); }),
          budget(8, 0, 64, 1024, [](const std::string&) {}),
          spare(1),
          other([this] { ++otherWoken; }) {
        limits.idle = limits.request = limits.write = limits.slowRequest = std::chrono::seconds(60);
        serve = [](httplib::Stream& stream, bool last, std::chrono::steady_clock::time_point) {
            char buffer[4096];
            while (stream.is_readable() && stream.read(buffer, sizeof buffer) > 0) {
            }
            const std::string reply = "HTTP/1.1 200 OK\r\nContent-Length: 2\r\n\r\nok";
            return stream.write(reply.data(), reply.size()) == static_cast<ssize_t>(reply.size()) && !last;
        };
        listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address);
        listen(listening, 128);
        socklen_t size = sizeof address;
        getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size);
        port = ntohs(address.sin_port);
        budget.addLoop(other);
        loop = std::make_unique<GateLoop>(LoopContext{listening, limits, serve, log, line, budget, spare, stop});
        loop->start();
    }

    // As the gate stops.
    ~GateLoopTest() override {
        stop.deadline = std::chrono::steady_clock::now() + limits.write;
        ::shutdown(listening, SHUT_RDWR);
        line.stopping();
        stop.stopping = true;
        loop->notify();
        loop->awaitStopping();
        line.endWork();
        stop.workersEnded = true;
        loop->join();
        loop.reset();
        ::close(listening);
        for (int fd : sockets) ::close(fd);
    }

    // A connection whose request has been answered: idle now, kept alive.
    int keptAlive(const char* from) {
        const int fd = connectFrom(port, from);
        EXPECT_GE(fd, 0);
        sockets.push_back(fd);
        const std::string request = "GET / HTTP/1.1\r\nHost: x\r\n\r\n";
        EXPECT_EQ(send(fd, request.data(), request.size(), MSG_NOSIGNAL), static_cast<ssize_t>(request.size()));
        std::string received;
        EXPECT_EQ(readReply(fd, received).body, "ok");
        // Its worker has handed it back to the loop, which files it before it
        // takes a later newcomer.
        for (int i = 0; i < 3000 && line.load(from).inHand > 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return fd;
    }

    GateLimits limits;
    ServeRequest serve;
    std::function<void(const std::string&)> log = [](const std::string&) {};
    GateStop stop;
    SiteLine line;
    ConnectionBudget budget;
    KeptDescriptors spare;
    std::atomic<int> otherWoken{0};
    LoopRooms other;
    int listening = -1;
    int port = 0;
    std::unique_ptr<GateLoop> loop;
    std::vector<int> sockets;
};

// Asked by another loop, the loop closes what goes first of its own (the
// connection idle longest) and then wakes the other loops, which take
// newcomers again.
TEST_F(GateLoopTest, ALoopAskedForRoomClosesItsFirstAndWakesTheOthers) {
    const int first = keptAlive("127.0.0.2");
    const int second = keptAlive("127.0.0.3");
    // Once the loop has filed the first as idle, the budget asks it.
    ConnectionBudget::Room room;
    for (int i = 0; i < 3000 && room.where != ConnectionBudget::Room::Elsewhere; ++i) {
        room = budget.makeRoom(other);
        if (room.where != ConnectionBudget::Room::Elsewhere) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(room.where, ConnectionBudget::Room::Elsewhere);
    EXPECT_EQ(room.kind, LoopRooms::Idle);
    bool closed = false;
    readUntilClosed(first, &closed);
    EXPECT_TRUE(closed) << "the loop did not close what it was asked to";
    EXPECT_EQ(tcpState(second), TCP_ESTABLISHED) << "it closed more than it was asked";
    for (int i = 0; i < 3000 && otherWoken == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_GT(otherWoken.load(), 0) << "the other loop was not told that room was made";
}

// Asked for one connection while the budget is passed by two (another loop
// kept a newcomer for which this one had closed its last already, and keeps
// another now), the loop closes two, in order: the budget holds again.
TEST_F(GateLoopTest, ALoopAskedForRoomAlsoClosesWhatTheBudgetIsStillPassedBy) {
    const int first = keptAlive("127.0.0.2");
    const int second = keptAlive("127.0.0.3");
    const int third = keptAlive("127.0.0.4");
    // The other loop's connections, the two newcomers among them.
    std::vector<BudgetSeat> others;
    while (budget.open() < budget.budget() + 2) others.push_back(budget.seat());
    ConnectionBudget::Room room;
    for (int i = 0; i < 3000 && room.where != ConnectionBudget::Room::Elsewhere; ++i) {
        room = budget.makeRoom(other);
        if (room.where != ConnectionBudget::Room::Elsewhere) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(room.where, ConnectionBudget::Room::Elsewhere);
    bool closed = false;
    readUntilClosed(first, &closed);
    EXPECT_TRUE(closed) << "the loop did not close what it was asked to";
    closed = false;
    readUntilClosed(second, &closed, 5);
    EXPECT_TRUE(closed) << "the loop left the budget passed";
    EXPECT_EQ(tcpState(third), TCP_ESTABLISHED) << "it closed more than the budget is passed by";
    EXPECT_EQ(budget.open(), budget.budget());
}

}  // namespace
}  // namespace velloria::test
