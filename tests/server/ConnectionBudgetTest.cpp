// The connection budget without sockets: loops are lists of entries and a
// count of the times they were woken, so that the room-making across loops
// runs the same whatever the machine's cores.
#include "ConnectionBudget.h"

#include <gtest/gtest.h>

#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace velloria::test {
namespace {

using Room = ConnectionBudget::Room;

// A loop as the budget sees it: its lists, and how often it was woken.
struct FakeLoop {
    explicit FakeLoop(ConnectionBudget& budget) : rooms([this] { ++woken; }) { budget.addLoop(rooms); }

    // A connection of this loop, filed under `kind`.
    RoomEntry& add(int kind) {
        entries.emplace_back();
        rooms.file(entries.back(), kind);
        return entries.back();
    }

    int woken = 0;
    LoopRooms rooms;
    std::deque<RoomEntry> entries;  // after the lists: they leave them as they go
};

class ConnectionBudgetTest : public testing::Test {
  protected:
    // A budget of 8 connections, 2 from one client and 3 from one site.
    ConnectionBudgetTest() : budget(8, 4, 2, 3, [this](const std::string& line) { logged.push_back(line); }) {}

    // Whether a connection from `address` is held under the caps, each a
    // while after the last, so that no rate holds it back.
    bool admitted(CapPlace& place, const std::string& address) {
        later += std::chrono::seconds(64);
        return budget.admit(place, address, later) == ConnectionBudget::Admission::Admitted;
    }

    FakeLoop& addLoop() {
        loops.push_back(std::make_unique<FakeLoop>(budget));
        return *loops.back();
    }

    std::vector<std::string> logged;
    const ConnectionBudget::Clock::time_point start = ConnectionBudget::Clock::now();
    ConnectionBudget::Clock::time_point later = start;
    ConnectionBudget budget;
    std::vector<std::unique_ptr<FakeLoop>> loops;
};

// Room goes in order, across loops: what is closing anywhere before what is
// idle here, idle here before stalled anywhere; a loop with nothing of the
// kind that goes asks the loop holding most of it, which is woken, and whose
// closing wakes the others to take newcomers again.
TEST_F(ConnectionBudgetTest, RoomIsMadeInOrderAcrossLoops) {
    FakeLoop& a = addLoop();
    FakeLoop& b = addLoop();
    FakeLoop& c = addLoop();
    RoomEntry& aIdle = a.add(LoopRooms::Idle);
    RoomEntry& aStalled = a.add(LoopRooms::Stalled);
    RoomEntry& bClosing = b.add(LoopRooms::Closing);
    c.add(LoopRooms::Stalled);
    c.add(LoopRooms::Stalled);
    b.add(LoopRooms::Stalled);

    Room room = budget.makeRoom(a.rooms);
    EXPECT_EQ(room.where, Room::Elsewhere);
    EXPECT_EQ(room.kind, LoopRooms::Closing);
    EXPECT_EQ(b.woken, 1);
    EXPECT_EQ(c.woken, 0);
    EXPECT_EQ(budget.asked(b.rooms), 1u);
    EXPECT_EQ(budget.asked(b.rooms), 0u) << "an ask is answered once";
    EXPECT_EQ(budget.firstKind(b.rooms), LoopRooms::Closing);
    b.rooms.file(bClosing, LoopRooms::kNone);
    budget.roomMade(b.rooms);
    EXPECT_EQ(a.woken, 1);
    EXPECT_EQ(c.woken, 1);
    EXPECT_EQ(b.woken, 1);

    room = budget.makeRoom(a.rooms);
    EXPECT_EQ(room.where, Room::Here);
    EXPECT_EQ(room.kind, LoopRooms::Idle);
    EXPECT_EQ(a.rooms.first(LoopRooms::Idle), &aIdle);
    a.rooms.file(aIdle, LoopRooms::kNone);
    // The newcomer on b finds no idle one anywhere: its own stalled reply goes.
    room = budget.makeRoom(b.rooms);
    EXPECT_EQ(room.where, Room::Here);
    EXPECT_EQ(room.kind, LoopRooms::Stalled);
    // None idle or closing on any loop, and none stalled on a: the loop with
    // the most stalled is asked.
    a.rooms.file(aStalled, LoopRooms::kNone);
    room = budget.makeRoom(a.rooms);
    EXPECT_EQ(room.where, Room::Elsewhere);
    EXPECT_EQ(room.kind, LoopRooms::Stalled);
    EXPECT_EQ(c.woken, 2);
    EXPECT_EQ(budget.asked(c.rooms), 1u);
    EXPECT_EQ(budget.asked(b.rooms), 0u);
}

// On one loop: closing, then idle, then slow to send their request, then stalled.
TEST_F(ConnectionBudgetTest, EachKindGoesInItsTurn) {
    FakeLoop& a = addLoop();
    std::vector<RoomEntry*> entries;
    for (int kind : {LoopRooms::Stalled, LoopRooms::Slow, LoopRooms::Idle, LoopRooms::Closing}) {
        entries.push_back(&a.add(kind));
    }
    for (int kind : {LoopRooms::Closing, LoopRooms::Idle, LoopRooms::Slow, LoopRooms::Stalled}) {
        const Room room = budget.makeRoom(a.rooms);
        EXPECT_EQ(room.where, Room::Here);
        ASSERT_EQ(room.kind, kind);
        a.rooms.file(*a.rooms.first(kind), LoopRooms::kNone);
    }
    EXPECT_EQ(budget.makeRoom(a.rooms).where, Room::None);
}

TEST_F(ConnectionBudgetTest, NothingToCloseOnAnyLoopTurnsTheNewcomerAway) {
    FakeLoop& a = addLoop();
    FakeLoop& b = addLoop();
    EXPECT_EQ(budget.makeRoom(a.rooms).where, Room::None);
    EXPECT_EQ(b.woken, 0);
    EXPECT_EQ(budget.firstKind(a.rooms), LoopRooms::kNone);
}

// The budget counts every seat until it leaves, once, also when moved.
TEST_F(ConnectionBudgetTest, TheBudgetIsFullUntilASeatIsLeft) {
    std::vector<BudgetSeat> seats;
    for (int i = 0; i < 8; ++i) {
        EXPECT_FALSE(budget.full());
        seats.push_back(budget.seat());
    }
    EXPECT_TRUE(budget.full());
    BudgetSeat moved = std::move(seats.back());
    seats.pop_back();
    EXPECT_TRUE(budget.full());
    moved.leave();
    moved.leave();
    EXPECT_EQ(budget.open(), 7u);
    seats.clear();
    EXPECT_EQ(budget.open(), 0u);
}

// A replied connection's place goes back once, however many of its paths give
// it up; a last reply that waits for its client holds it again beyond the cap.
TEST_F(ConnectionBudgetTest, ACapPlaceIsGivenUpOnceAndHeldAgainBeyondTheCap) {
    CapPlace first, second, third;
    ASSERT_TRUE(admitted(first, "192.0.2.1"));
    ASSERT_TRUE(admitted(second, "::ffff:192.0.2.1"));
    EXPECT_EQ(second.client(), "192.0.2.1");
    EXPECT_FALSE(admitted(third, "192.0.2.1"));
    EXPECT_FALSE(third.held());
    first.release();
    first.release();
    CapPlace again, over;
    EXPECT_TRUE(admitted(again, "192.0.2.1"));
    EXPECT_FALSE(admitted(over, "192.0.2.1")) << "a place given up twice came back twice";
    first.holdAgain();
    again.release();
    EXPECT_FALSE(admitted(over, "192.0.2.1")) << "the place held again was not counted";

    // Held again, a place counts under its site's cap as well as its client's.
    std::deque<CapPlace> site(3);
    for (size_t i = 0; i < site.size(); ++i) {
        ASSERT_TRUE(admitted(site[i], "2001:db8:7:" + std::to_string(i + 1) + "::1"));
    }
    site[0].release();
    site[0].holdAgain();
    CapPlace fourth;
    EXPECT_FALSE(admitted(fourth, "2001:db8:7:9::1")) << "the place held again was not counted for its site";
}

// The /64s of one /48 are clients of their own, and together one site under
// the site's cap.
TEST_F(ConnectionBudgetTest, TheClientsOfOneSiteShareItsCap) {
    std::deque<CapPlace> places(5);
    EXPECT_TRUE(admitted(places[0], "2001:db8:1:1::1"));
    EXPECT_TRUE(admitted(places[1], "2001:db8:1:1::2"));
    EXPECT_FALSE(admitted(places[2], "2001:db8:1:1::3")) << "over the client's cap";
    EXPECT_TRUE(admitted(places[3], "2001:db8:1:2::1"));
    EXPECT_FALSE(admitted(places[4], "2001:db8:1:3::1")) << "over the site's cap";
    EXPECT_EQ(places[4].site(), "2001:db8:1::/48");
    CapPlace elsewhere;
    EXPECT_TRUE(admitted(elsewhere, "2001:db8:2:3::1"));
    places[0].release();
    CapPlace back;
    EXPECT_TRUE(admitted(back, "2001:db8:1:3::1"));
}

// A client may open its cap's worth of connections at once, a site a quarter
// of its cap's worth, then one a second more (caps this small); a connection
// gives its part back as it ends, unless it ends badly. Beyond, a newcomer is
// refused, and takes no part.
TEST(ConnectionBudgetRateTest, ConnectionsThatEndBadlyHoldTheirClientAndSiteToTheirRate) {
    using Admission = ConnectionBudget::Admission;
    ConnectionBudget budget(100, 4, 4, 16, [](const std::string&) {});
    const auto start = ConnectionBudget::Clock::now();
    auto admit = [&](CapPlace& place, const char* address, int ms) {
        return budget.admit(place, address, start + std::chrono::milliseconds(ms));
    };
    for (int i = 0; i < 50; ++i) {
        CapPlace fine;
        ASSERT_EQ(admit(fine, "192.0.2.1", 0), Admission::Admitted) << "connections that end well, one by one: " << i;
    }
    std::deque<CapPlace> held(4);
    for (CapPlace& place : held) ASSERT_EQ(admit(place, "192.0.2.1", 0), Admission::Admitted);
    CapPlace next;
    EXPECT_EQ(admit(next, "192.0.2.1", 0), Admission::OverRate);
    EXPECT_FALSE(next.held());
    held[0].release();
    EXPECT_EQ(admit(next, "192.0.2.1", 0), Admission::Admitted) << "one ended well";
    held[1].endedBadly(start);
    held[1].release();
    CapPlace after;
    EXPECT_EQ(admit(after, "192.0.2.1", 0), Admission::OverRate) << "one ended badly";
    EXPECT_EQ(admit(after, "192.0.2.1", 999), Admission::OverRate);
    EXPECT_EQ(admit(after, "192.0.2.1", 1000), Admission::Admitted) << "a second on";
    // Ending badly once given up (its last reply never taken) takes its part back.
    after.release();
    after.endedBadly(start + std::chrono::seconds(1));
    CapPlace again;
    EXPECT_EQ(admit(again, "192.0.2.1", 1000), Admission::OverRate);

    // The site's 16 at once is 4: four of its clients hold one each, and a
    // fifth client of it, with its own rate left, waits for the site's.
    std::deque<CapPlace> site(5);
    for (int i = 0; i < 4; ++i) {
        const std::string address = "2001:db8:1:" + std::to_string(i + 1) + "::1";
        EXPECT_EQ(admit(site[static_cast<size_t>(i)], address.c_str(), 0), Admission::Admitted);
    }
    EXPECT_EQ(admit(site[4], "2001:db8:1:9::1", 0), Admission::OverRate);
    site[0].release();
    EXPECT_EQ(admit(site[4], "2001:db8:1:9::1", 0), Admission::Admitted);

    // What holds nothing and may open all it may again is forgotten.
    for (CapPlace& place : held) place.release();
    for (CapPlace& place : site) place.release();
    next.release();
    budget.forget(start + std::chrono::seconds(60));
    EXPECT_EQ(budget.remembered(), 0u);
}

// A connection's part comes back with its place as its last reply goes out;
// when its client then ends it badly (leaves the reply unread), the part is
// taken again whole, also when a newcomer of the client, or of its site, was
// let in on it meanwhile: the client owes it until it has earned it. So
// whichever comes first, the close or the newcomer, the client is let in as
// often over the same time; and the same end seen twice is charged once.
TEST(ConnectionBudgetRateTest, APartGivenBackIsTakenAgainWholeWhateverNewcomerCameBetween) {
    using Admission = ConnectionBudget::Admission;
    const struct {
        const char* what;
        const char* address;
        const char* newcomer;
    } cases[] = {
        {"a client", "192.0.2.1", "192.0.2.1"},
        {"a site, its newcomer another client of it", "2001:db8:1:1::1", "2001:db8:1:2::1"},
    };
    for (const auto& c : cases) {
        for (const bool newcomerFirst : {false, true}) {
            SCOPED_TRACE(std::string(c.what) + (newcomerFirst ? ", the newcomer first" : ", the close first"));
            // Four at once for a client and for a site, then one a second.
            ConnectionBudget budget(100, 4, 4, 16, [](const std::string&) {});
            const auto start = ConnectionBudget::Clock::now();
            const auto at = [&](int ms) { return start + std::chrono::milliseconds(ms); };
            std::deque<CapPlace> held(4);
            for (CapPlace& place : held) ASSERT_EQ(budget.admit(place, c.address, at(0)), Admission::Admitted);
            // A newcomer whose connection ends badly at once; whether it was let in.
            int letIn = 0;
            const auto newcomer = [&](int ms) {
                CapPlace place;
                if (budget.admit(place, c.newcomer, at(ms)) != Admission::Admitted) return false;
                place.endedBadly(at(ms));
                ++letIn;
                return true;
            };
            held[0].release();
            if (newcomerFirst) {
                EXPECT_TRUE(newcomer(0)) << "the part given back was not there";
                held[0].endedBadly(at(0));
                EXPECT_FALSE(newcomer(1000)) << "the part spent by the newcomer was not owed";
            } else {
                held[0].endedBadly(at(0));
                held[0].endedBadly(at(0));
                EXPECT_FALSE(newcomer(0)) << "the part given back was not taken again";
                EXPECT_TRUE(newcomer(1000)) << "the same end was charged twice";
            }
            newcomer(2000);
            newcomer(3000);
            EXPECT_EQ(letIn, 3) << "let in other than once a second over three seconds";
        }
    }
}

// A last reply that waits for its client holds its place again, and takes
// again whole the part it gave back as it went out, also when a newcomer was
// let in on it meanwhile: ending well, the connection leaves its client the
// parts it would have had had it kept its place; ending badly, it is charged.
TEST(ConnectionBudgetRateTest, APlaceHeldAgainTakesBackWholeThePartItGave) {
    using Admission = ConnectionBudget::Admission;
    for (const bool endsWell : {true, false}) {
        SCOPED_TRACE(endsWell ? "it ends well" : "it ends badly");
        // Four at once, then one a second.
        ConnectionBudget budget(100, 4, 4, 16, [](const std::string&) {});
        const auto start = ConnectionBudget::Clock::now();
        const auto at = [&](int ms) { return start + std::chrono::milliseconds(ms); };
        std::deque<CapPlace> held(4);
        for (CapPlace& place : held) ASSERT_EQ(budget.admit(place, "192.0.2.1", at(0)), Admission::Admitted);
        int letIn = 0;
        const auto newcomer = [&](int ms) {
            CapPlace place;
            if (budget.admit(place, "192.0.2.1", at(ms)) != Admission::Admitted) return false;
            place.endedBadly(at(ms));
            ++letIn;
            return true;
        };
        held[0].release();
        EXPECT_TRUE(newcomer(0)) << "the part given back was not there";
        held[0].holdAgain(at(0));
        if (!endsWell) held[0].endedBadly(at(0));
        held[0].release();
        EXPECT_FALSE(newcomer(0)) << "the part spent by the newcomer was not taken again";
        EXPECT_EQ(newcomer(1000), endsWell);
        newcomer(2000);
        newcomer(3000);
        EXPECT_EQ(letIn, endsWell ? 4 : 3);
    }
}

// A newcomer over its client's cap takes its part, which never comes back: it
// is charged for coming, and not again when it leaves its 503 unread.
TEST(ConnectionBudgetRateTest, ANewcomerOverItsCapIsChargedOnce) {
    using Admission = ConnectionBudget::Admission;
    // A cap of four, four at once, then one a second.
    ConnectionBudget budget(100, 4, 4, 16, [](const std::string&) {});
    const auto start = ConnectionBudget::Clock::now();
    const auto at = [&](int ms) { return start + std::chrono::milliseconds(ms); };
    std::deque<CapPlace> held(4);
    for (CapPlace& place : held) ASSERT_EQ(budget.admit(place, "192.0.2.1", at(0)), Admission::Admitted);
    // Two seconds on, it has earned two: each goes to a newcomer over the cap.
    CapPlace over;
    ASSERT_EQ(budget.admit(over, "192.0.2.1", at(2000)), Admission::OverCap);
    over.endedBadly(at(2000));
    over.endedBadly(at(2000));
    CapPlace next;
    EXPECT_EQ(budget.admit(next, "192.0.2.1", at(2000)), Admission::OverCap)
        << "the newcomer over the cap was charged twice";
    CapPlace beyond;
    EXPECT_EQ(budget.admit(beyond, "192.0.2.1", at(2000)), Admission::OverRate);
}

// Stalled replies go in the order of their write deadlines: one whose client
// has just taken some of its reply moves behind the others.
TEST_F(ConnectionBudgetTest, StalledRepliesGoInTheOrderTheirClientsLastTookSome) {
    FakeLoop& a = addLoop();
    RoomEntry& oldest = a.add(LoopRooms::Stalled);
    RoomEntry& middle = a.add(LoopRooms::Stalled);
    RoomEntry& newest = a.add(LoopRooms::Stalled);
    a.rooms.refresh(oldest);
    EXPECT_EQ(a.rooms.first(LoopRooms::Stalled), &middle);
    EXPECT_EQ(middle.nextInRoom(), &newest);
    EXPECT_EQ(newest.nextInRoom(), &oldest);
    // Filed again under the same kind, it keeps its place.
    a.rooms.file(middle, LoopRooms::Stalled);
    EXPECT_EQ(a.rooms.first(LoopRooms::Stalled), &middle);
    EXPECT_EQ(a.rooms.size(LoopRooms::Stalled), 3u);
}

// The log line comes at once the first time room is made, then at most once
// every five seconds with the counts since the last.
TEST_F(ConnectionBudgetTest, TheLogSaysHowRoomWasMadeAtMostEveryFiveSeconds) {
    const auto start = ConnectionBudget::Clock::now();
    budget.report(start);
    EXPECT_TRUE(logged.empty()) << "a line with nothing made";
    budget.made(ConnectionBudget::ClosedIdle, 3);
    budget.report(start);
    ASSERT_EQ(logged.size(), 1u);
    EXPECT_NE(logged[0].find("new connections fill the connection budget of 8"), std::string::npos) << logged[0];
    EXPECT_NE(logged[0].find("3 idle, 0 closing, 0 slow to send their request, 0 stalled on a reply and 0 of a site "
                             "holding more than its share were closed"),
              std::string::npos)
        << logged[0];
    budget.made(ConnectionBudget::NoDescriptor);
    budget.made(ConnectionBudget::TurnedAway, 2);
    budget.report(start + std::chrono::seconds(4));
    EXPECT_EQ(logged.size(), 1u);
    budget.report(start + std::chrono::seconds(5));
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_EQ(logged[1].find("velloria-server: the system's descriptors ran out below the connection budget"), 0u)
        << logged[1];
    EXPECT_NE(logged[1].find("in the last 5 s"), std::string::npos) << logged[1];
    EXPECT_NE(logged[1].find("2 newcomers were turned away"), std::string::npos) << logged[1];
    EXPECT_NE(logged[1].find("1 accepts found no descriptor left"), std::string::npos) << logged[1];
    // Only newcomers over their rate: no room was wanted, and the line says so.
    budget.made(ConnectionBudget::OverRate, 4);
    budget.report(start + std::chrono::seconds(10));
    ASSERT_EQ(logged.size(), 3u);
    EXPECT_EQ(logged[2].find("velloria-server: newcomers opened connections faster than their client or site may, "
                             "with a connection budget of 8 (0 open)"),
              0u)
        << logged[2];
    EXPECT_NE(logged[2].find("4 newcomers opening connections faster"), std::string::npos) << logged[2];
}

}  // namespace
}  // namespace velloria::test
