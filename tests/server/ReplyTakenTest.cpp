// Whether a waiting reply's client takes some of it, on the system's counters
// as Linux reported them, look after look, for connections whose send buffer
// the gate's tests fix, on a network whose loopback has an Ethernet's MTU (as
// PrivateNetwork.h makes it) unless a case says otherwise. The last cases are
// made of the same records.
#include "ReplyTaken.h"
#include "server/ServerFixture.h"

#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velloria::test {
namespace {

// One look: the counters (none: the system cannot tell) and whether the
// client took some of its reply since the look before. `newReply`: the
// connection's next reply began to wait before this look.
struct Look {
    std::optional<SentCounters> counters;
    bool took;
    bool newReply = false;
};

// {acked, window, sent, sent again}
constexpr SentCounters at(uint64_t acked, uint32_t window, uint64_t sent, uint64_t retransmits) {
    return {acked, window, sent, retransmits};
}

TEST(ReplyTakenTest, OnlyRoomOfferedFurtherOnOnceTheRoomWasFilledIsTaken) {
    const struct {
        const char* what;
        std::vector<Look> looks;
    } cases[] = {
        {"a client that reads nothing, its system's room full from the start: the system probes it, each probe "
         "counted as sent again",
         {{at(4368, 0, 4392, 24), false}, {at(4368, 0, 4392, 24), false}, {at(4368, 0, 4392, 24), false}}},
        {"the same on the host's loopback, where the room is full at once",
         {{at(1152, 0, 1152, 0), false}, {at(1152, 0, 1152, 0), false}}},
        {"a client that reads 4 KB every 250 ms, its system offering no room between its reads: the gate's looks "
         "every 500 ms each see room offered further on",
         {{at(8712, 0, 10184, 1472), false},
          {at(14504, 0, 17424, 2920), true},
          {at(20296, 0, 23216, 2920), true},
          {at(26088, 0, 29008, 2920), true}}},
        {"the system paces what it sends, the client reading nothing: its system acknowledges the bytes seconds "
         "late and its window grows as they come, until the room is full; then the client reads 8 KB",
         {{at(14480, 43440, 14480, 0), false},
          {at(21720, 37648, 21720, 0), false},
          {at(21720, 37648, 31856, 0), false},
          {at(31856, 27512, 31856, 0), false},
          {at(41992, 18824, 41992, 0), false},
          {at(52128, 10136, 52128, 0), false},
          {at(52128, 10136, 62264, 0), false},
          {at(62264, 0, 62264, 0), false},
          {at(62264, 0, 62264, 0), false},
          {at(62264, 7240, 65160, 0), true},
          {at(65160, 5792, 65160, 0), true},
          {at(65160, 5792, 70952, 0), false},
          {at(70952, 0, 70952, 0), false}}},
        // The paced counters above with 28960 bytes sent again, as on a link
        // that loses some (the loopback loses none).
        {"bytes sent again count twice in what was sent, and fill no room: the window growing as the bytes come "
         "is still no byte taken",
         {{at(21720, 37648, 60816, 28960), false},
          {at(31856, 27512, 60816, 28960), false},
          {at(41992, 18824, 70952, 28960), false},
          {at(52128, 10136, 81088, 28960), false}}},
        {"the room seen filled during the reply before counts for nothing in the next: it is seen filled anew",
         {{at(62264, 0, 62264, 0), false},
          {at(62264, 7240, 65160, 0), false, true},
          {at(65160, 5792, 70952, 0), false},
          {at(70952, 2896, 73848, 0), true}}},
        {"a system that cannot tell: never taken", {{std::nullopt, false}, {std::nullopt, false}}},
    };
    for (const auto& c : cases) {
        ReplyTaken taken;
        taken.begin();
        for (size_t i = 0; i < c.looks.size(); ++i) {
            const Look& look = c.looks[i];
            if (look.newReply) taken.begin();
            EXPECT_EQ(taken.look(look.counters), look.took) << c.what << ", look " << i;
        }
    }
}

// The counters as the system reports them for a connection on 127.0.0.1 whose
// client has read all that was sent.
TEST(ReplyTakenTest, TheCountersAreThoseOfTheConnection) {
    int listening = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    ASSERT_GE(listening, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(bind(listening, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(listen(listening, 1), 0);
    socklen_t size = sizeof address;
    getsockname(listening, reinterpret_cast<sockaddr*>(&address), &size);
    const int client = connectFrom(ntohs(address.sin_port));
    ASSERT_GE(client, 0);
    const int server = accept4(listening, nullptr, nullptr, SOCK_CLOEXEC);
    ASSERT_GE(server, 0);
    const std::string bytes(1000, 'x');
    ASSERT_EQ(send(server, bytes.data(), bytes.size(), MSG_NOSIGNAL), static_cast<ssize_t>(bytes.size()));
    std::string received(bytes.size(), '\0');
    ASSERT_EQ(recv(client, received.data(), received.size(), MSG_WAITALL), static_cast<ssize_t>(bytes.size()));
    // The client's system acknowledges them at once, or within a generous bound.
    std::optional<SentCounters> counters = sentCounters(server);
    for (int i = 0; i < 3000 && counters && counters->acked < bytes.size(); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        counters = sentCounters(server);
    }
    ASSERT_TRUE(counters) << "the system tells nothing (Linux before 5.4)";
    EXPECT_EQ(counters->acked, bytes.size());
    EXPECT_EQ(counters->sent, bytes.size());
    EXPECT_EQ(counters->retransmits, 0u);
    EXPECT_GT(counters->window, 0u);
    EXPECT_FALSE(sentCounters(-1));
    close(server);
    close(client);
    close(listening);
}

}  // namespace
}  // namespace velloria::test
