#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

namespace velloria {

class ConnectionBudget;
class LoopRooms;

// A connection as the budget sees it: at most in one of its loop's lists of
// connections that may be closed to make room for a newcomer.
class RoomEntry {
  public:
    RoomEntry() = default;
    ~RoomEntry();
    RoomEntry(const RoomEntry&) = delete;
    RoomEntry& operator=(const RoomEntry&) = delete;

    // The kind of list it is in (LoopRooms::Kind), or LoopRooms::kNone.
    int roomKind() const { return _kind; }
    // The entry after it in its list.
    RoomEntry* nextInRoom() const { return _next; }

  private:
    friend class LoopRooms;
    LoopRooms* _rooms = nullptr;
    int _kind = -1;
    RoomEntry* _previous = nullptr;
    RoomEntry* _next = nullptr;
};

// One loop's connections that may be closed to make room, by kind, each list
// in the order its connections go: closing in stages, idle between two
// requests, requests still coming in a second after they began (slow), and
// replies stalled on their client. The loop alone changes the lists; other
// loops read the sizes of the kinds, and ask it for room (ConnectionBudget).
class LoopRooms {
  public:
    enum Kind { Closing, Idle, Slow, Stalled, kKinds };
    static constexpr int kNone = -1;

    // `wake` wakes the loop's thread, from any thread.
    explicit LoopRooms(std::function<void()> wake);
    ~LoopRooms();
    LoopRooms(const LoopRooms&) = delete;
    LoopRooms& operator=(const LoopRooms&) = delete;

    // Puts the entry at the end of the list of `kind`, unless it is there
    // already; kNone takes it out of any.
    void file(RoomEntry& entry, int kind);
    // Moves the entry to the end of its list, as the last to go: a reply's
    // client has just taken some of it. The list of replies stalled on their
    // client stays in the order of their write deadlines.
    void refresh(RoomEntry& entry);
    RoomEntry* first(int kind) const { return _lists[kind].first; }
    size_t size(int kind) const { return _lists[kind].size.load(std::memory_order_relaxed); }

  private:
    friend class ConnectionBudget;
    struct List {
        RoomEntry* first = nullptr;
        RoomEntry* last = nullptr;
        std::atomic<size_t> size{0};
    };
    void leave(RoomEntry& entry);

    List _lists[kKinds];
    const std::function<void()> _wake;
    // Connections other loops asked this one to close for room.
    std::atomic<size_t> _asked{0};
};

// A connection's place under its client's cap and its site's: taken as it is
// admitted, and taken again (holdAgain) while a last reply waits for its
// client; each hold is given up once, by its owner (release).
class CapPlace {
  public:
    CapPlace() = default;
    ~CapPlace() { release(); }
    CapPlace(const CapPlace&) = delete;
    CapPlace& operator=(const CapPlace&) = delete;

    // What the connection is counted for (ConnectionBudget::client, ::site).
    const std::string& client() const { return _client; }
    const std::string& site() const { return _site; }
    bool held() const { return _held; }
    // Gives the place up: the client may connect again.
    void release();
    // Counts the connection again, beyond the caps if need be: its last reply
    // waits for a client that does not take it. Its part of the rates, given
    // back with the place, is taken again whole, also when a newcomer was let
    // in on it meanwhile.
    void holdAgain(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());
    // The connection ends for what its client did: the client took nothing
    // of a reply for the write limit (or nothing of one the system could
    // hold no more of, when it went for room), left replies untaken when it
    // ended the connection, or sent its request too slowly. Its part of its
    // client's and its site's rates does not come back (or is taken again
    // whole, when it was given back with the place: also when a newcomer was
    // let in on it meanwhile, the client and the site owing it then). Once
    // for a connection, however often it is told. A close the server makes
    // for its own reasons (room, a last reply, a refusal) charges nobody.
    void endedBadly(std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now());

  private:
    friend class ConnectionBudget;
    ConnectionBudget* _budget = nullptr;
    std::string _client;
    std::string _site;
    bool _held = false;
    bool _endedBadly = false;
};

// A connection counted under the budget, until it leaves (once).
class BudgetSeat {
  public:
    BudgetSeat() = default;
    ~BudgetSeat() { leave(); }
    BudgetSeat(BudgetSeat&& other) noexcept : _open(other._open) { other._open = nullptr; }
    BudgetSeat& operator=(BudgetSeat&& other) noexcept;
    BudgetSeat(const BudgetSeat&) = delete;
    BudgetSeat& operator=(const BudgetSeat&) = delete;
    void leave();

  private:
    friend class ConnectionBudget;
    std::atomic<size_t>* _open = nullptr;
};

// What every loop of the gate shares about how many connections it holds: the
// caps per client and per site with their rates (admit), the budget of all
// connections together below the descriptor limit, which connection goes when
// a newcomer finds the budget full (here or on another loop), and the log line
// that says how room was made. It touches no socket: the loops close what it
// names.
class ConnectionBudget {
  public:
    using Clock = std::chrono::steady_clock;

    // `budget` 0 takes the descriptor limit now, less what is kept aside
    // (budgetNow). A cap of 0 is no cap.
    ConnectionBudget(size_t budget, size_t descriptorsToOpen, int perClient, int perSite,
                     std::function<void(const std::string&)> log);
    ~ConnectionBudget();
    ConnectionBudget(const ConnectionBudget&) = delete;
    ConnectionBudget& operator=(const ConnectionBudget&) = delete;

    // Every loop's lists, before any loop runs: running loops read them
    // without a lock.
    void addLoop(LoopRooms& rooms);

    size_t budget() const { return _budget; }
    size_t open() const { return _open.load(std::memory_order_relaxed); }
    bool full() const { return open() >= _budget; }
    // Counts a new connection under the budget, full or not.
    BudgetSeat seat();

    // Whether a newcomer from `address` may stay. A client may open its cap's
    // worth of connections at once, a site a quarter of its cap's worth, and
    // then each its cap's worth every 64 seconds, and one a second at least;
    // a connection gives its part back as it ends, unless it ends badly
    // (CapPlace::endedBadly). So clients whose connections end as they
    // should are never held back, however many they open (a rate of
    // connections alone cannot tell a busy player from an attacker), while a
    // client or a site whose connections end for what it did is held to that
    // rate. A newcomer beyond its
    // client's or its site's rate is OverRate, and takes no part. Otherwise it
    // is held under its client's cap and its site's (Admitted), unless either
    // is at its cap (OverCap, the place not held, its part not given back,
    // nor taken again when it ends badly). A part given back and taken again
    // may leave a client or a site owing: its newcomers then wait until it
    // has earned what it owes. A cap of 0 is no cap and no rate.
    enum class Admission { Admitted, OverCap, OverRate };
    Admission admit(CapPlace& place, const std::string& address, Clock::time_point now);
    // Whether `site` (ConnectionBudget::site) holds more than its share, so
    // that one of its connections should go for the newcomer whose place is
    // `newcomer` (admitted, and counted), when nothing else may: it holds more
    // connections than the newcomer's site, counting the newcomer, and more
    // than an even share of what is open (the budget, or less when the
    // system's descriptors ran out first) among the sites that hold some.
    bool holdsMoreThanItsShare(const std::string& site, const CapPlace& newcomer);
    // Forgets the clients and sites that hold no connection and may open
    // their cap's worth again, at most once a second.
    void forget(Clock::time_point now);
    // The clients and sites remembered now.
    size_t remembered();

    // What a loop does for a newcomer that finds the budget full.
    struct Room {
        enum Where { Here, Elsewhere, None };
        Where where = None;
        int kind = LoopRooms::kNone;  // Here: the kind of connection to close
    };
    // Here: `here` holds the connection that goes first, of `kind`. Elsewhere:
    // another loop holds it, and was asked to close it (it wakes with
    // asked() above 0); `here` should take no newcomer until room is made
    // (it is woken then) or its next sweep.
    // None: nothing may go.
    Room makeRoom(LoopRooms& here);
    // Whether any loop has a connection that may be closed for room.
    bool anyToClose() const;
    // The first kind of connection `here` may close for room; kNone for none.
    int firstKind(const LoopRooms& here) const;
    // How many connections other loops asked `rooms` to close since it last looked.
    size_t asked(LoopRooms& rooms);
    // `by` has closed what it was asked: the other loops may take newcomers again.
    void roomMade(LoopRooms& by);

    // How room was made for new connections, for the log.
    enum Made {
        ClosedClosing,
        ClosedIdle,
        ClosedSlow,
        ClosedStalled,
        ClosedOverShare,
        OverRate,
        TurnedAway,
        NoDescriptor,
        kMadeKinds
    };
    void made(Made how, size_t count = 1) { _madeCounts[how].fetch_add(count, std::memory_order_relaxed); }
    // Says in the log how room was made for newcomers (the budget full, or
    // the system's descriptors run out) and how many were refused for their
    // rate, or only that, when nothing else came: at once the first time,
    // then at most once every five seconds, with the counts since the line
    // before.
    void report(Clock::time_point now);

    // Whether the connections have fallen to half of a high peak since it
    // last said so: freed memory may go back to the system then (MemoryReturn),
    // one client's attack having made room for thousands of requests and
    // replies.
    bool fallenFromPeak();

    // The client that a connection from `address` (numeric, IPv4 or IPv6) is
    // counted for: an IPv4 address as it is, also when it reaches an IPv6
    // socket (::ffff:192.0.2.1 is 192.0.2.1); an IPv6 address by its /64,
    // written as "2001:db8:1:2::/64".
    static std::string client(const std::string& address);
    // The site a connection from `address` is counted for: its client for
    // IPv4, an IPv6 address by its /48, written as "2001:db8:1::/48".
    static std::string site(const std::string& address);
    // The connections all clients together may hold under a descriptor limit
    // of `descriptorLimit`, with `inUse` descriptors open already: what is
    // left once `descriptorsToOpen` (what the process may yet open besides,
    // a database's connections not made yet) and some for the log and the
    // gate's own are kept aside.
    static size_t budget(size_t descriptorLimit, size_t inUse, size_t descriptorsToOpen);
    // The same under the descriptor limit as it is now.
    static size_t budgetNow(size_t descriptorsToOpen);

  private:
    friend class CapPlace;
    // How many connections a client or a site may open at once, and how
    // many more each second.
    struct Rate {
        double atOnce;
        double perSecond;
        static Rate of(int cap, int share);
    };

    // Counts again a connection that gave up its place, beyond the cap if need be.
    void hold(const std::string& client, const std::string& site, Clock::time_point now);
    void release(const std::string& client, const std::string& site, bool giveBack);
    void endedBadly(const std::string& client, const std::string& site, Clock::time_point now);

    const size_t _budget;
    const int _perClient;
    const int _perSite;
    const Rate _clientRate;
    const Rate _siteRate;
    const std::function<void(const std::string&)> _log;
    std::vector<LoopRooms*> _loops;

    // What a client or a site holds, and how many connections it may open
    // at once now, as of `at`.
    struct Usage {
        int held;
        double tokens;
        Clock::time_point at;
        void refill(Clock::time_point now, const Rate& rate);
    };
    // Under _capMutex: the usage of `key`, as of `now`.
    static Usage& usage(std::unordered_map<std::string, Usage>& all, const std::string& key, const Rate& rate,
                        Clock::time_point now);
    // Under _capMutex: what the site `name` holds (its own usage for an IPv4
    // address, its /48's for IPv6); 0 when it holds nothing.
    int heldBySite(const std::string& name) const;
    // Under _capMutex: a site's holding changed by `step` (+1 or -1) to `now`.
    void siteHolds(int now, int step);

    std::mutex _capMutex;
    std::unordered_map<std::string, Usage> _clients;
    std::unordered_map<std::string, Usage> _sites;
    // The sites that hold a connection.
    size_t _holdingSites = 0;
    std::atomic<int64_t> _nextForget{std::numeric_limits<int64_t>::min()};

    std::atomic<size_t> _open{0};
    std::atomic<size_t> _peakOpen{0};

    std::atomic<size_t> _madeCounts[kMadeKinds] = {};
    std::atomic<int64_t> _nextReport{std::numeric_limits<int64_t>::min()};
    std::atomic<int64_t> _lastReport{Clock::now().time_since_epoch().count()};
};

}  // namespace velloria
