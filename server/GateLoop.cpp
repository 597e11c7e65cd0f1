#include "GateLoop.h"

#include "ReplyTaken.h"
#include "RequestHead.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

namespace velloria {

namespace {

using Clock = std::chrono::steady_clock;

// A connection that closes (after a refusal, or after its last reply) reads and
// drops what the client is still sending for at most this long, or this much,
// so that the client sees every reply before the connection closes; then it
// closes.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr size_t kLingerBytes = 64 * 1024;
// A newcomer turned away gets its 503 in stages while the budget is over by
// less than this (the descriptors kept besides the budget take it); beyond,
// the 503 is sent and the connection closed at once.
constexpr size_t kRefusalsOverBudget = 32;
// New connections taken at one go, before the loop reads what has come on
// those it has.
constexpr int kAcceptBatch = 64;
// How often deadlines are checked.
constexpr auto kSweepInterval = std::chrono::milliseconds(100);
// How often the loop looks at how much of a reply its client has taken, while
// the reply waits for the client (at most; a quarter of the write limit when
// that is shorter). A client is reset at most this long after the write limit
// has passed since it last took a byte.
constexpr auto kTakenInterval = std::chrono::milliseconds(500);
// How long a worker that has just answered waits for the same client's next
// request, when nobody else waits, before it hands the connection back: long
// enough for a client that asks again at once, too short for slow clients to
// hold workers.
constexpr auto kNextRequestGrace = std::chrono::nanoseconds(std::chrono::milliseconds(2));

// The numeric address and port of a socket address (IPv4 or IPv6); empty and 0
// for any other family.
void addressOf(const sockaddr_storage& socketAddress, std::string& ip, int& port) {
    char text[INET6_ADDRSTRLEN] = "";
    port = 0;
    if (socketAddress.ss_family == AF_INET) {
        const auto* in = reinterpret_cast<const sockaddr_in*>(&socketAddress);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (socketAddress.ss_family == AF_INET6) {
        const auto* in = reinterpret_cast<const sockaddr_in6*>(&socketAddress);
        inet_ntop(AF_INET6, &in->sin6_addr, text, sizeof text);
        port = ntohs(in->sin6_port);
    }
    ip = text;
}

// Sends what fits into the socket now; a client that does not take it gets no more.
void sendQuietly(int fd, const std::string& bytes) {
    ssize_t ignored = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    (void)ignored;
}

// One request, whole, as the stream the HTTP library reads; the reply is kept
// in `reply`, for the gate to send.
class RequestStream : public httplib::Stream {
  public:
    RequestStream(int fd, std::string request, const std::string& address, int port, std::string& reply)
        : _fd(fd), _request(std::move(request)), _address(address), _port(port), _reply(reply) {}

    bool is_readable() const override { return _read < _request.size(); }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override {
        size_t count = std::min(size, _request.size() - _read);
        std::memcpy(ptr, _request.data() + _read, count);
        _read += count;
        return static_cast<ssize_t>(count);
    }
    ssize_t write(const char* ptr, size_t size) override {
        _reply.append(ptr, size);
        return static_cast<ssize_t>(size);
    }
    void get_remote_ip_and_port(std::string& ip, int& port) const override {
        ip = _address;
        port = _port;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override {
        sockaddr_storage local{};
        socklen_t size = sizeof local;
        ip.clear();
        port = 0;
        if (getsockname(_fd, reinterpret_cast<sockaddr*>(&local), &size) != 0) return;
        addressOf(local, ip, port);
    }
    socket_t socket() const override { return _fd; }

  private:
    int _fd;
    std::string _request;
    size_t _read = 0;
    std::string _address;
    int _port;
    std::string& _reply;
};

// How much of a reply went out without waiting.
enum class Sending { Done, Blocked, Broken };

// The bytes that the system holds for a connection's client and the client
// has not taken yet: those sent and not acknowledged, and those not sent. -1
// when the system cannot tell.
int untaken(int fd) {
    int bytes = 0;
    return ioctl(fd, SIOCOUTQ, &bytes) == 0 ? bytes : -1;
}

}  // namespace

// One client connection, on one loop.
class GateConnection : public RoomEntry, public RosterEntry {
  public:
    // Where the connection is. Only the loop changes it, but for Busy: a
    // worker that answers the connection's next request itself keeps it Busy.
    enum class Phase {
        Waiting,    // for the first byte of its next request (idle)
        Reading,    // its request, of which some bytes have come
        Busy,       // its request is in the line or with a worker
        Writing,    // its reply waits for the client to take it
        Lingering,  // closing in stages: the loop drops what the client still sends
        Closed,
    };

    GateLoop::Impl* loop = nullptr;
    int fd = -1;
    std::string address;
    int port = 0;
    BudgetSeat seat;
    CapPlace place;
    // The loop reads it while a worker has the connection.
    std::atomic<Phase> phase{Phase::Waiting};
    std::string received;
    // The reply being sent and how much of it has gone.
    std::string reply;
    size_t replySent = 0;
    // The reply's last byte ends the connection.
    bool lastReply = false;
    // Since its request began: its first byte, or the connection itself for
    // its first request; and whether the client was told to go on with its
    // body.
    Clock::time_point readingSince;
    bool continueSent = false;
    // Writing: the reply waits for the client until writeDeadline, which each
    // byte taken moves on. Whether the client takes it, as the loop's looks
    // at the system's counters see it; and when the loop looks again.
    Clock::time_point writeDeadline;
    ReplyTaken taken;
    Clock::time_point nextLook;
    // Writing: the client has taken some of the reply since it began to wait.
    bool tookSome = false;
    Clock::time_point idleDeadline;
    // Reading: when the whole request must be in. Lingering: when the
    // connection closes whatever the client does.
    Clock::time_point requestDeadline;
    size_t discarded = 0;  // Lingering: the bytes dropped
    int served = 0;

    bool is(Phase p) const { return phase.load(std::memory_order_relaxed) == p; }
};

class GateLoop::Impl {
  public:
    explicit Impl(const LoopContext& context)
        : _context(context),
          _listen(context.listen),
          _limits(context.limits),
          _budget(context.budget),
          _spare(context.spare),
          _takenInterval(std::min<Clock::duration>(kTakenInterval, context.limits.write / 4)),
          _rooms([this] { notify(); }) {
        _epoll = epoll_create1(EPOLL_CLOEXEC);
        if (_epoll < 0) refused("epoll_create1");
        _wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        if (_wake < 0) refused("eventfd");
        if (!watchListener()) refused("epoll_ctl");
        epoll_event wake{};
        wake.events = EPOLLIN;
        wake.data.ptr = &_wake;
        if (epoll_ctl(_epoll, EPOLL_CTL_ADD, _wake, &wake) != 0) refused("epoll_ctl");
        _budget.addLoop(_rooms);
    }

    void start() {
        _thread = std::thread([this] { run(); });
    }

    // The system refused `call` (errno tells why): what the loop has made is
    // closed, and the loop is not made.
    [[noreturn]] void refused(const char* call) {
        const int error = errno;
        if (_wake >= 0) ::close(_wake);
        if (_epoll >= 0) ::close(_epoll);
        throw GateLoopRefused(call, error);
    }

    ~Impl() {
        join();
        for (auto& [fd, connection] : _connections) ::close(fd);
        ::close(_wake);
        ::close(_epoll);
    }

    void notify() {
        uint64_t one = 1;
        ssize_t ignored = ::write(_wake, &one, sizeof one);
        (void)ignored;
    }

    void awaitStopping() {
        std::unique_lock<std::mutex> lock(_stoppingMutex);
        _stoppingChanged.wait(lock, [this] { return _stopping; });
    }

    void join() {
        if (!_thread.joinable()) return;
        notify();
        _thread.join();
    }

    // On a worker (GateLoop::answer).
    void answer(LineJob job) {
        GateConnection& connection = *job.connection;
        // The kind of worker the line counts this one as, whatever it answers.
        const bool outside = job.waitsOutside;
        bool keep = false;
        try {
            keep = serveOne(connection, std::move(job));
            for (;;) {
                const Sending sending = sendReply(connection);
                if (sending == Sending::Broken) keep = false;
                if (sending != Sending::Done || !keep || stopping()) break;
                HeadVerdict next;
                bool closed = receive(connection, &next);
                const bool keepOn = _context.line.mayKeepOn(connection.place.site(), outside);
                if (!closed && keepOn && !whole(connection, next)) closed = awaitNext(connection, &next);
                if (!whole(connection, next)) {
                    keep = !closed;
                    break;
                }
                LineJob again = takeRequest(connection, next);
                if (!keepOn || (again.waitsOutside && !outside) ||
                    !_context.line.mayKeepOn(connection.place.site(), outside)) {
                    _context.line.submit(std::move(again), true);
                    return;
                }
                keep = serveOne(connection, std::move(again));
            }
        } catch (...) {
            keep = false;
            std::string().swap(connection.reply);
            connection.replySent = 0;
        }
        connection.lastReply = !keep;
        {
            std::lock_guard<std::mutex> lock(_returnedMutex);
            _returned.push_back(&connection);
        }
        notify();
    }

  private:
    using Phase = GateConnection::Phase;

    bool stopping() const { return _context.stop.stopping.load(); }

    void run() {
        std::vector<epoll_event> events(256);
        Clock::time_point nextSweep = Clock::now() + kSweepInterval;
        for (;;) {
            if (stopping() && !_stopping) beginStopping();
            if (_context.stop.workersEnded) {
                takeReturned();
                if (_connections.empty() || Clock::now() >= _context.stop.deadline) break;
            }
            int timeout = -1;
            if (!_connections.empty() || _acceptPaused) {
                timeout = static_cast<int>(std::max<int64_t>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(nextSweep - Clock::now()).count() + 1));
            }
            int count = epoll_wait(_epoll, events.data(), static_cast<int>(events.size()), timeout);
            if (count < 0 && errno != EINTR) {
                _context.log("velloria-server: waiting for connections failed: " + std::string(std::strerror(errno)));
                break;
            }
            handle(events, count);
            Clock::time_point now = Clock::now();
            if (now >= nextSweep) {
                sweep(now);
                nextSweep = now + kSweepInterval;
            }
        }
        // The stop's deadline has passed, or the loop failed: what is not out
        // yet is not sent. A connection still with a worker (only when the loop
        // failed) closes with the gate.
        for (auto it = _connections.begin(); it != _connections.end();) {
            if (it->second->is(Phase::Busy)) {
                ++it;
                continue;
            }
            ::close(it->first);
            it = _connections.erase(it);
        }
        if (!_stopping) beginStopping();
    }

    // The gate stops: no connection is taken any more, and a connection
    // waiting for a request, or in the middle of one, is closed. Those in the
    // line or with a worker come back through takeReturned, and close once
    // their reply has gone out, as do those whose reply is going out now,
    // until the stop's deadline. So no request is put in the line from here on.
    void beginStopping() {
        epoll_ctl(_epoll, EPOLL_CTL_DEL, _listen, nullptr);
        _acceptPaused = false;
        for (auto it = _connections.begin(); it != _connections.end();) {
            GateConnection& connection = *it->second;
            if (connection.is(Phase::Busy)) {
                ++it;
                continue;
            }
            if (connection.is(Phase::Writing)) {
                connection.lastReply = true;
                ++it;
                continue;
            }
            // What a closing connection's client sent last is dropped, so that
            // the close is no reset.
            if (connection.is(Phase::Lingering)) discard(connection);
            ::close(it->first);
            it = _connections.erase(it);
        }
        std::lock_guard<std::mutex> lock(_stoppingMutex);
        _stopping = true;
        _stoppingChanged.notify_all();
    }

    void handle(const std::vector<epoll_event>& events, int count) {
        for (int k = 0; k < count; ++k) {
            void* tag = events[static_cast<size_t>(k)].data.ptr;
            if (tag == &_listen) {
                acceptAll();
            } else if (tag == &_wake) {
                uint64_t value = 0;
                ssize_t ignored = ::read(_wake, &value, sizeof value);
                (void)ignored;
                takeReturned();
                makeRoomAsked();
                // Room made elsewhere wakes this loop: newcomers are taken
                // again, each asking for room in turn while the budget is full.
                if (_acceptPaused && !stopping()) {
                    watchListener();
                    _acceptPaused = false;
                }
            } else {
                GateConnection& connection = *static_cast<GateConnection*>(tag);
                // Closed for room earlier in this round.
                if (connection.is(Phase::Closed)) continue;
                if (connection.is(Phase::Writing)) {
                    onWritable(connection);
                } else {
                    onReadable(connection);
                }
            }
        }
        _closed.clear();
    }

    // ---- new connections ----

    // Takes new connections, a batch at a time, making room for each when the
    // budget is full.
    void acceptAll() {
        for (int taken = 0; taken < kAcceptBatch; ++taken) {
            sockaddr_storage peer{};
            const int fd = acceptOne(peer);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // No newcomer waits: one that comes from now on waits for
                // room afresh (waitForRoom).
                if (errno == EAGAIN || errno == EWOULDBLOCK) _roomAwaitedSince.reset();
                // The budget was not enough for what else the process opened,
                // or the system's descriptors ran out: a newcomer is taken all
                // the same. Otherwise the loop stops taking connections for a
                // moment instead of spinning on the listening socket: until
                // another loop has made room, or until the next sweep.
                if (errno == EMFILE || errno == ENFILE) {
                    const Spare spare = acceptWithSpare();
                    if (spare == Spare::Took) continue;
                    if (spare == Spare::None) pauseAccepting();
                } else if (errno == ENOBUFS || errno == ENOMEM) {
                    pauseAccepting();
                }
                return;
            }
            // When another loop closes what goes first, this one takes no
            // more until it has (or until the next sweep).
            if (take(fd, peer, false) == Taken::RoomAsked) {
                pauseAccepting();
                return;
            }
        }
    }

    // Takes a newcomer from the listening socket; -1 with errno when there is
    // none or no descriptor for it.
    int acceptOne(sockaddr_storage& peer) {
        socklen_t size = sizeof peer;
        KeptDescriptors::ForAccept accepting;
        return accept4(_listen, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
    }

    enum class Taken { Waiting, RoomAsked, TurnedAway, Refused };

    // Takes a newcomer, making room for it first when it passes the budget,
    // or when it has the spare descriptor (`withSpare`: the system had none
    // left). One from a client or a site that opens connections faster than
    // it may is refused at once, before anything is read or made for it: a
    // prewritten 503 and the close. Under its client's and its site's caps,
    // with room made, it waits for its request (Waiting), or for another loop
    // to close what goes first (RoomAsked); over a cap, or with nothing to
    // close, it is told 503 in stages, so that the reply arrives (TurnedAway).
    Taken take(int fd, const sockaddr_storage& peer, bool withSpare) {
        const Clock::time_point now = Clock::now();
        auto connection = std::make_unique<GateConnection>();
        connection->loop = this;
        connection->fd = fd;
        addressOf(peer, connection->address, connection->port);
        const ConnectionBudget::Admission admission = _budget.admit(connection->place, connection->address, now);
        if (admission == ConnectionBudget::Admission::OverRate) {
            _budget.made(ConnectionBudget::OverRate);
            _budget.report(now);
            refuseAtOnce(fd);
            return Taken::Refused;
        }
        connection->seat = _budget.seat();
        // Counted first: of two loops taking newcomers at once, each sees
        // the other's, and the one that passes the budget makes room.
        const bool needsRoom = withSpare || _budget.open() > _budget.budget();
        Found found = Found::Made;
        if (admission == ConnectionBudget::Admission::Admitted && needsRoom) {
            found = makeRoom(connection.get(), withSpare ? 1 : 0);
            if (found == Found::None) _budget.made(ConnectionBudget::TurnedAway);
        }
        if (needsRoom) _budget.report(now);
        const bool admitted = admission == ConnectionBudget::Admission::Admitted && found != Found::None;
        if (!admitted && _budget.open() > _budget.budget() + kRefusalsOverBudget) {
            refuseAtOnce(fd);
            return Taken::TurnedAway;
        }
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        ready(*connection, now);
        connection->readingSince = now;
        GateConnection* raw = connection.get();
        _connections.emplace(fd, std::move(connection));
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
        event.data.ptr = raw;
        epoll_ctl(_epoll, EPOLL_CTL_ADD, fd, &event);
        if (!admitted) {
            closeInStages(*raw, refusalReply(503, ""));
            return Taken::TurnedAway;
        }
        file(*raw);
        _roster.enter(*raw, raw->place.site());
        return found == Found::Elsewhere ? Taken::RoomAsked : Taken::Waiting;
    }

    // The prewritten 503, and the close at once.
    static void refuseAtOnce(int fd) {
        static const std::string refusal = refusalReply(503, "");
        sendQuietly(fd, refusal);
        ::close(fd);
    }

    // One loop is woken for each new connection (or a few, not all of them:
    // EPOLLEXCLUSIVE). False when the system refused.
    bool watchListener() {
        epoll_event listen{};
        listen.events = EPOLLIN | EPOLLEXCLUSIVE;
        listen.data.ptr = &_listen;
        return epoll_ctl(_epoll, EPOLL_CTL_ADD, _listen, &listen) == 0;
    }

    void pauseAccepting() {
        epoll_ctl(_epoll, EPOLL_CTL_DEL, _listen, nullptr);
        _acceptPaused = true;
    }

    enum class Spare { Took, NoneWaiting, None };

    // With no descriptor left (the system says so whether a newcomer waits or
    // not), no other loop accepting meanwhile: gives up the spare descriptor
    // for a moment to see. A newcomer is then taken, and a connection that may
    // go for room is closed for the spare, here or by the loop that holds it
    // (this one takes no more until then); with none anywhere, the newcomer
    // waits (waitForRoom), and is told 503 once it has waited long enough.
    // When the spare itself is missing (a thread took the descriptor it gave
    // up), a connection that may go for room is closed first, so that the
    // spare is made again.
    Spare acceptWithSpare() {
        KeptDescriptors::Alone alone;
        const Spare result = acceptInTheSparesPlace(alone);
        _spare.keep(alone);
        return result;
    }

    // acceptWithSpare, the accept lock held alone.
    Spare acceptInTheSparesPlace(const KeptDescriptors::Alone& alone) {
        const bool spareHeld = _spare.keep(alone);
        if (spareHeld && waitForRoom(Clock::now())) {
            noDescriptor();
            return Spare::None;
        }
        Found found = spareHeld ? Found::Made : makeRoom(nullptr, 1);
        if (found != Found::Made || _spare.giveUp(alone, 1).empty()) {
            noDescriptor();
            return Spare::None;
        }
        sockaddr_storage peer{};
        const int fd = acceptOne(peer);
        if (fd < 0) {
            if (errno == EAGAIN || errno == EWOULDBLOCK) _roomAwaitedSince.reset();
            return Spare::NoneWaiting;
        }
        // The newcomer has the spare's descriptor: another goes for the spare.
        _budget.made(ConnectionBudget::NoDescriptor);
        return take(fd, peer, true) == Taken::RoomAsked ? Spare::None : Spare::Took;
    }

    // Newcomers wait to be taken and nothing may go for room on any loop: one
    // taken now with the spare would be told 503. The connections in the way
    // are busy or just taken, and become idle as soon as their requests are
    // answered, so the newcomers wait in the system's queue instead, and the
    // loop looks again at its next sweep. They wait for the slow-request
    // limit at most, counted from the first look that found them waiting
    // with nothing to close (after which no connection just taken is in the
    // way any more), and once it has passed, every newcomer is taken at once,
    // with room made or told 503, until the loop has seen the queue empty: a
    // connection becoming closable meanwhile does not count the wait again,
    // or a stream of requests that never come whole, each closable a second
    // after it is taken, would hold the queue to one newcomer for each, and
    // a player behind thousands of them would wait half a minute or more. So
    // a newcomer waits the limit at most, and then for the queue ahead of it
    // to be taken. Whether they wait.
    bool waitForRoom(Clock::time_point now) {
        if (newcomersWaiting() == 0) {
            _roomAwaitedSince.reset();
            return false;
        }
        if (_budget.anyToClose()) return false;
        if (!_roomAwaitedSince) _roomAwaitedSince = now;
        return now - *_roomAwaitedSince < _limits.slowRequest;
    }

    // The connections the system has made and the gate has not taken yet.
    uint32_t newcomersWaiting() const {
        tcp_info info{};
        socklen_t size = sizeof info;
        // Of a listening socket, the system tells the length of its queue as
        // the count of bytes not acknowledged.
        return getsockopt(_listen, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 ? info.tcpi_unacked : 1;
    }

    // An accept found no descriptor left: the log says so.
    void noDescriptor() {
        _budget.made(ConnectionBudget::NoDescriptor);
        _budget.report(Clock::now());
    }

    // ---- room for newcomers ----

    // Puts the connection in its loop's list of its kind, when it may be
    // closed for room, or takes it out.
    void file(GateConnection& connection) {
        int kind = LoopRooms::kNone;
        switch (connection.phase.load(std::memory_order_relaxed)) {
            case Phase::Lingering:
                kind = LoopRooms::Closing;
                break;
            case Phase::Writing:
                kind = LoopRooms::Stalled;
                break;
            case Phase::Waiting:
                // Idle between two requests; a new connection that has sent
                // nothing yet is a request slow to come.
                if (connection.received.empty() && connection.served > 0) {
                    kind = LoopRooms::Idle;
                    break;
                }
                [[fallthrough]];
            case Phase::Reading:
                // Once slow; the sweep files it as it becomes so.
                if (connection.roomKind() == LoopRooms::Slow || slow(connection, Clock::now())) {
                    kind = LoopRooms::Slow;
                }
                break;
            default:
                break;
        }
        _rooms.file(connection, kind);
    }

    // Whether the connection's request is still coming the slow-request
    // limit after it began (the first one when the connection was made).
    bool slow(const GateConnection& connection, Clock::time_point now) const {
        const bool coming = connection.is(Phase::Reading) || (connection.is(Phase::Waiting) && connection.served == 0);
        return coming && now - connection.readingSince >= _limits.slowRequest;
    }

    enum class Found { Made, Elsewhere, None };

    // Closes, in order, the connections that go first for room: `atLeast`
    // (one for the spare descriptor, when the system has none left), and as
    // many as the budget is passed by, the newcomer counted. So what passed
    // it before goes too (newcomers turned away in stages, or kept while
    // another loop closed for them and it could not): a newcomer is never
    // taken in the place of one that was itself beyond the budget, and what
    // the budget is passed by does not grow. When this loop has none left,
    // the loop that has the next is asked to close it (Elsewhere); with none
    // anywhere, one of a site holding more than its part goes for the
    // `newcomer` (when there is one, admitted: displace). Made when the
    // budget holds again, None when nothing more may go.
    Found makeRoom(const GateConnection* newcomer, size_t atLeast) {
        if (stopping()) return Found::None;
        size_t closed = 0;
        while (closed < atLeast || _budget.open() > _budget.budget()) {
            const ConnectionBudget::Room room = _budget.makeRoom(_rooms);
            if (room.where == ConnectionBudget::Room::Elsewhere) return Found::Elsewhere;
            if (room.where == ConnectionBudget::Room::Here) {
                closed += shedForRoom(room.kind);
                continue;
            }
            const size_t displaced = newcomer ? forRoom([&] { return displace(*newcomer); }) : 0;
            if (displaced == 0) return Found::None;
            closed += displaced;
        }
        return Found::Made;
    }

    // Of the site with most connections on this loop, when it holds more
    // than its share (ConnectionBudget::holdsMoreThanItsShare), closes the
    // newest connection that has no worker, so that one site holding many
    // cannot keep a newcomer from one holding few away; how many (0 or 1). A
    // request being answered is never cut, nor one whose bytes wait in the
    // socket: a connection just taken may have its whole request there
    // before the loop has read it (and the close would be a reset).
    size_t displace(const GateConnection& newcomer) {
        const RosterSite* heaviest = _roster.heaviest();
        if (!heaviest || !_budget.holdsMoreThanItsShare(heaviest->name, newcomer.place)) return 0;
        for (RosterEntry* entry = heaviest->newest; entry; entry = entry->older()) {
            auto& connection = *static_cast<GateConnection*>(entry);
            if (connection.is(Phase::Busy) || bytesWait(connection)) continue;
            close(connection);
            _budget.made(ConnectionBudget::ClosedOverShare);
            return 1;
        }
        return 0;
    }

    // Another loop asked for room: closes as many as it asked for, in order,
    // and as many more as the budget is still passed by (this loop may have
    // closed for its own newcomers what it was asked for before), and wakes
    // the other loops to take connections again.
    void makeRoomAsked() {
        size_t asked = _budget.asked(_rooms);
        if (asked == 0 || stopping()) return;
        size_t closed = 0;
        while (closed < asked || _budget.open() > _budget.budget()) {
            const size_t n = shedFirst();
            if (n == 0) break;
            closed += n;
        }
        _budget.roomMade(_rooms);
        _budget.report(Clock::now());
    }

    // Closes connections of the first kind this loop has; how many.
    size_t shedFirst() {
        for (int kind = _budget.firstKind(_rooms); kind != LoopRooms::kNone; kind = _budget.firstKind(_rooms)) {
            if (size_t closed = shedForRoom(kind)) return closed;
        }
        return 0;
    }

    // Closes connections of `kind` for room (shed, forRoom).
    size_t shedForRoom(int kind) {
        return forRoom([&] { return shed(kind); });
    }

    // Runs `closeOne`, which closes connections for room and says how many.
    // When the spare descriptor is missing, it is made again from what they
    // free, no other loop accepting meanwhile. A descriptor numbered above the
    // descriptor limit (lowered while the server runs) cannot be had again
    // once closed: then the next that may go is closed too, until the spare
    // is back.
    template <class CloseOne>
    size_t forRoom(CloseOne closeOne) {
        if (_spare.whole() && !KeptDescriptors::Alone::held()) return closeOne();
        KeptDescriptors::Alone alone;
        size_t closed = closeOne();
        while (closed > 0 && !_spare.keep(alone)) {
            const int next = _budget.firstKind(_rooms);
            if (next == LoopRooms::kNone) break;
            closed += shed(next);
        }
        return closed;
    }

    // Closes the connection of `kind` that goes first; how many (0 when none
    // is left). Stalled replies are in the order of their write deadlines: the
    // client that took nothing longest goes first.
    size_t shed(int kind) {
        auto* first = static_cast<GateConnection*>(_rooms.first(kind));
        // An idle one whose next request has come, or a slow one whose last
        // bytes have (while the loop was taking newcomers), is read at its
        // turn, not closed: its request may be whole. Read, a slow one still
        // coming is filed again.
        while (first && (kind == LoopRooms::Idle || kind == LoopRooms::Slow) && bytesWait(*first)) {
            _rooms.file(*first, LoopRooms::kNone);
            first = static_cast<GateConnection*>(_rooms.first(kind));
        }
        if (!first) return 0;
        switch (kind) {
            case LoopRooms::Closing:
                discard(*first);
                close(*first);
                _budget.made(ConnectionBudget::ClosedClosing);
                break;
            case LoopRooms::Idle:
                close(*first);
                _budget.made(ConnectionBudget::ClosedIdle);
                break;
            case LoopRooms::Slow:
                first->place.endedBadly();
                close(*first);
                _budget.made(ConnectionBudget::ClosedSlow);
                break;
            default:
                // Its client has taken nothing of a reply that fills what the
                // system holds for it: that counts against it. One reading
                // slowly is not held to its rate for the room it gave.
                if (!first->tookSome) first->place.endedBadly();
                reset(*first);
                _budget.made(ConnectionBudget::ClosedStalled);
                break;
        }
        return 1;
    }

    // Whether bytes the client sent wait in the socket, unread.
    static bool bytesWait(const GateConnection& connection) {
        int pending = 0;
        return ioctl(connection.fd, FIONREAD, &pending) == 0 && pending > 0;
    }

    // ---- requests ----

    // The connection waits for the start of its next request.
    void ready(GateConnection& connection, Clock::time_point now) {
        connection.phase = Phase::Waiting;
        connection.continueSent = false;
        connection.idleDeadline = now + _limits.idle;
        connection.requestDeadline = now + _limits.request;
    }

    // Waits for the connection's next event, in the list of its kind.
    void arm(GateConnection& connection, uint32_t events = EPOLLIN | EPOLLRDHUP) {
        epoll_event event{};
        event.events = events | EPOLLONESHOT;
        event.data.ptr = &connection;
        epoll_ctl(_epoll, EPOLL_CTL_MOD, connection.fd, &event);
        file(connection);
    }

    // Reads what the client has sent until a whole request is in (or one the
    // gate refuses), and never more than the largest request: what the last
    // read brought beyond it (requests sent right behind it) waits in memory,
    // the rest in the socket until this request is answered. `verdict` is on
    // what was received, as it returns. True when the client closed or the
    // connection broke.
    bool receive(GateConnection& connection, HeadVerdict* verdict) {
        const size_t cap = _limits.maxHeadBytes + _limits.maxBodyBytes + 1;
        char buffer[16384];
        *verdict = inspect(connection);
        while (connection.received.size() < cap && verdict->state != HeadVerdict::State::Refused &&
               !whole(connection, *verdict)) {
            ssize_t n = ::recv(connection.fd, buffer, std::min(sizeof buffer, cap - connection.received.size()), 0);
            if (n > 0) {
                connection.received.append(buffer, static_cast<size_t>(n));
                *verdict = inspect(connection);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
            return true;
        }
        return false;
    }

    // What has come of the connection's next request.
    HeadVerdict inspect(const GateConnection& connection) const {
        return connection.received.empty() ? HeadVerdict{} : inspectHead(connection.received, _limits);
    }

    // Whether the connection's next request has come whole, `verdict` being
    // on what it received.
    static bool whole(const GateConnection& connection, const HeadVerdict& verdict) {
        return verdict.state == HeadVerdict::State::Complete &&
               connection.received.size() >= verdict.headBytes + verdict.bodyBytes;
    }

    // On a worker, right after a reply: waits a moment for the client's next
    // request and reads what has come (receive). True when the client closed
    // or the connection broke.
    bool awaitNext(GateConnection& connection, HeadVerdict* verdict) {
        pollfd wait{connection.fd, POLLIN, 0};
        timespec grace{0, kNextRequestGrace.count()};
        if (::ppoll(&wait, 1, &grace, nullptr) <= 0) return false;
        return receive(connection, verdict);
    }

    void onReadable(GateConnection& connection) {
        if (connection.is(Phase::Lingering)) {
            if (discard(connection)) {
                closeByClient(connection);
            } else {
                arm(connection);
            }
            return;
        }
        HeadVerdict verdict;
        const bool ended = receive(connection, &verdict);
        if (!examine(connection, verdict) && ended) {
            closeByClient(connection);
            return;
        }
        if (ended && !connection.is(Phase::Busy)) closeByClient(connection);
    }

    // Looks at what has come of the current request (`verdict`): puts it in
    // the line when it is whole, refuses it, or waits for more. False when it
    // keeps waiting.
    bool examine(GateConnection& connection, const HeadVerdict& verdict) {
        if (connection.received.empty()) {
            arm(connection);
            return false;
        }
        if (!connection.is(Phase::Reading)) {
            connection.phase = Phase::Reading;
            if (connection.served > 0) connection.readingSince = Clock::now();
        }
        if (verdict.state == HeadVerdict::State::Refused) {
            refuse(connection, verdict.status, verdict.why);
            return true;
        }
        if (verdict.state == HeadVerdict::State::Complete) {
            if (whole(connection, verdict)) {
                LineJob job = takeRequest(connection, verdict);
                _rooms.file(connection, LoopRooms::kNone);
                _context.line.submit(std::move(job), false);
                return true;
            }
            if (verdict.expectContinue && !connection.continueSent) {
                sendQuietly(connection.fd, "HTTP/1.1 100 Continue\r\n\r\n");
                connection.continueSent = true;
            }
        }
        arm(connection);
        return false;
    }

    // Takes the whole request at the start of what the connection received, for
    // the line; the connection is busy until a worker gives it back.
    LineJob takeRequest(GateConnection& connection, const HeadVerdict& verdict) {
        const size_t total = verdict.headBytes + verdict.bodyBytes;
        LineJob job;
        job.connection = &connection;
        job.site = &connection.place.site();
        job.request = connection.received.substr(0, total);
        connection.received.erase(0, total);
        std::vector<std::pair<size_t, size_t>> cut = verdict.rangeLines;
        // The client was told to go on already: the library must not say it again.
        if (connection.continueSent && verdict.expectContinue) cut.emplace_back(verdict.expectBegin, verdict.expectEnd);
        // From the last line to the first, so that each span still marks its line.
        std::sort(cut.begin(), cut.end());
        for (auto span = cut.rbegin(); span != cut.rend(); ++span) {
            job.request.erase(span->first, span->second - span->first);
        }
        connection.continueSent = false;
        connection.phase = Phase::Busy;
        job.last = ++connection.served >= _limits.maxRequestsPerConnection || verdict.closeAfter || stopping();
        job.came = Clock::now();
        if (_context.waitsOutside && *_context.waitsOutside) {
            // The request line is whole and checked: method, target, version.
            const size_t begin = job.request.find(' ') + 1;
            job.waitsOutside =
                (*_context.waitsOutside)(job.request.substr(begin, job.request.find(' ', begin) - begin));
        }
        return job;
    }

    // Answers one request into the connection's reply; whether the connection
    // may take another.
    bool serveOne(GateConnection& connection, LineJob job) {
        RequestStream stream(connection.fd, std::move(job.request), connection.address, connection.port,
                             connection.reply);
        const bool keep = _context.serve(stream, job.last || stopping(), job.came) && !job.last;
        connection.lastReply = !keep;
        return keep;
    }

    // ---- replies ----

    // Sends what the socket takes now of the connection's reply, without
    // waiting. A last reply gives up the connection's place under the cap as
    // it goes out: its client may connect again once it has read it, not
    // earlier, so that one client cannot fill the line past its cap with last
    // requests. While the client does not take all of it, the connection
    // counts again.
    Sending sendReply(GateConnection& connection) {
        if (connection.lastReply) connection.place.release();
        Sending result = Sending::Done;
        while (connection.replySent < connection.reply.size()) {
            ssize_t n = ::send(connection.fd, connection.reply.data() + connection.replySent,
                               connection.reply.size() - connection.replySent, MSG_NOSIGNAL);
            if (n > 0) {
                connection.replySent += static_cast<size_t>(n);
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            result = n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? Sending::Blocked : Sending::Broken;
            break;
        }
        if (result == Sending::Blocked) {
            if (connection.lastReply) connection.place.holdAgain();
            return result;
        }
        std::string().swap(connection.reply);
        connection.replySent = 0;
        return result;
    }

    // Connections whose request a worker has answered.
    void takeReturned() {
        std::vector<GateConnection*> returned;
        {
            std::lock_guard<std::mutex> lock(_returnedMutex);
            returned.swap(_returned);
        }
        for (GateConnection* connection : returned) {
            if (stopping()) connection->lastReply = true;
            if (connection->replySent < connection->reply.size()) {
                connection->phase = Phase::Writing;
                connection->tookSome = false;
                connection->taken.begin();
                keepOnlyWhatIsLeft(*connection);
                waitForClient(*connection, Clock::now());
                arm(*connection, EPOLLOUT);
                continue;
            }
            connection->phase = Phase::Waiting;
            replied(*connection);
        }
    }

    // A reply waits for its client, who may take nothing of it for a while:
    // the memory the connection keeps meanwhile is only what is left to send
    // and what came of the requests behind it.
    static void keepOnlyWhatIsLeft(GateConnection& connection) {
        connection.reply.erase(0, connection.replySent);
        connection.reply.shrink_to_fit();
        connection.replySent = 0;
        connection.received.shrink_to_fit();
    }

    // The client can take more of the reply, or the connection broke.
    void onWritable(GateConnection& connection) {
        const size_t before = connection.replySent;
        const Sending sending = sendReply(connection);
        if (sending == Sending::Broken) {
            closeByClient(connection);
            return;
        }
        if (sending == Sending::Blocked) {
            if (connection.replySent > before || clientTookSome(connection)) tookSomeAt(connection, Clock::now());
            arm(connection, EPOLLOUT);
            return;
        }
        replied(connection);
    }

    // The client has taken some of its reply (`now`): it may take nothing more
    // for the write limit from here.
    void tookSomeAt(GateConnection& connection, Clock::time_point now) {
        connection.tookSome = true;
        waitForClient(connection, now);
    }

    // The connection's reply waits for its client from `now` on: the write
    // limit starts again, and the connection is the last of those stalled on
    // a reply to go for room.
    void waitForClient(GateConnection& connection, Clock::time_point now) {
        connection.writeDeadline = now + _limits.write;
        connection.nextLook = now + _takenInterval;
        _rooms.refresh(connection);
    }

    // Whether the client has taken bytes of its reply since the loop last
    // looked (ReplyTaken).
    static bool clientTookSome(GateConnection& connection) {
        return connection.taken.look(sentCounters(connection.fd));
    }

    // The connection's reply has gone out whole: it closes, or reads its next
    // request (which may have come whole already, right behind the last).
    void replied(GateConnection& connection) {
        if (connection.lastReply) {
            closeInStages(connection);
            return;
        }
        ready(connection, Clock::now());
        examine(connection, inspect(connection));
    }

    // ---- closing ----

    void refuse(GateConnection& connection, int status, const std::string& why) {
        closeInStages(connection, refusalReply(status, why));
    }

    // Sends `lastWords`, if any, and nothing more, then reads and drops what
    // the client still sends (onReadable) until it closes, or for kLingerTime
    // at most: closed at once with requests unread, the connection would be
    // reset, and the replies the client has not read yet dropped. The server
    // closes: the client may connect again as soon as it has the last words,
    // so the place under the cap is given up before they go. Meanwhile the
    // connection goes first when room is wanted.
    void closeInStages(GateConnection& connection, const std::string& lastWords = "") {
        connection.place.release();
        if (!lastWords.empty()) sendQuietly(connection.fd, lastWords);
        ::shutdown(connection.fd, SHUT_WR);
        std::string().swap(connection.received);
        std::string().swap(connection.reply);
        connection.replySent = 0;
        connection.phase = Phase::Lingering;
        connection.requestDeadline = Clock::now() + kLingerTime;
        arm(connection);
    }

    // After a refusal: drops what the client still sends. True when the client
    // closed, the connection broke or the client sent more than the gate drops.
    bool discard(GateConnection& connection) {
        char buffer[16384];
        for (;;) {
            ssize_t n = ::recv(connection.fd, buffer, sizeof buffer, 0);
            if (n > 0) {
                connection.discarded += static_cast<size_t>(n);
                if (connection.discarded > kLingerBytes) return true;
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            return !(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        }
    }

    // Closes with a reset: what the system still holds for the client is
    // dropped. The client took nothing of its reply for a while.
    void reset(GateConnection& connection) {
        linger reset{1, 0};
        setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(connection);
    }

    // The client ended the connection (it closed, or the connection broke), or
    // left it idle with a reply it has not taken: what the system still holds
    // for it of its replies (beyond the end of the connection) it never took,
    // and that counts against it. A close the server makes for its own
    // reasons (room, a last reply, a refusal) charges nobody for bytes still
    // on their way.
    void closeByClient(GateConnection& connection) {
        if (untaken(connection.fd) > 1) connection.place.endedBadly();
        close(connection);
    }

    // Closes the connection at once. Its memory is kept until the loop has
    // handled the events it has in hand, which may name it.
    void close(GateConnection& connection) {
        const int fd = connection.fd;
        connection.place.release();
        connection.seat.leave();
        _rooms.file(connection, LoopRooms::kNone);
        _roster.leave(connection);
        connection.phase = Phase::Closed;
        ::close(fd);
        connection.fd = -1;
        auto found = _connections.find(fd);
        if (found == _connections.end()) return;
        _closed.push_back(std::move(found->second));
        _connections.erase(found);
    }

    // ---- deadlines ----

    void sweep(Clock::time_point now) {
        if (!_spare.whole()) {
            KeptDescriptors::Alone alone;
            _spare.keep(alone);
        }
        if (_acceptPaused && !stopping()) {
            watchListener();
            _acceptPaused = false;
        }
        std::vector<GateConnection*> expired;
        std::vector<GateConnection*> stalled;
        std::vector<GateConnection*> late;
        std::vector<GateConnection*> nowSlow;
        for (auto& [fd, connection] : _connections) {
            if (connection->roomKind() == LoopRooms::kNone && slow(*connection, now)) {
                nowSlow.push_back(connection.get());
            }
            switch (connection->phase.load(std::memory_order_relaxed)) {
                case Phase::Busy:
                case Phase::Closed:
                    break;
                case Phase::Writing:
                    if (now >= connection->nextLook || now >= connection->writeDeadline) {
                        if (clientTookSome(*connection)) tookSomeAt(*connection, now);
                        connection->nextLook = now + _takenInterval;
                    }
                    if (now >= connection->writeDeadline) {
                        stalled.push_back(connection.get());
                    } else if (_stopping && now >= _context.stop.deadline) {
                        late.push_back(connection.get());
                    }
                    break;
                case Phase::Lingering:
                case Phase::Reading:
                    if (now >= connection->requestDeadline) expired.push_back(connection.get());
                    break;
                case Phase::Waiting:
                    if (now >= connection->idleDeadline) expired.push_back(connection.get());
                    break;
            }
        }
        // The request that began first goes first.
        std::sort(nowSlow.begin(), nowSlow.end(),
                  [](const GateConnection* a, const GateConnection* b) { return a->readingSince < b->readingSince; });
        for (GateConnection* connection : nowSlow) _rooms.file(*connection, LoopRooms::Slow);
        for (GateConnection* connection : expired) {
            if (connection->is(Phase::Lingering)) {
                // What came last is dropped too, so that the close is no reset.
                discard(*connection);
                close(*connection);
            } else if (connection->is(Phase::Reading)) {
                connection->place.endedBadly(now);
                refuse(*connection, 408, "");
            } else {
                // Idle since its last reply: what it has not taken of that, it
                // has left for the idle limit.
                closeByClient(*connection);
            }
        }
        // A client that took nothing for the write limit gets a reset: what
        // the kernel still holds for it is dropped now, not kept for a client
        // that does not read.
        for (GateConnection* connection : stalled) {
            connection->place.endedBadly(now);
            reset(*connection);
        }
        // The gate stops, and its deadline has passed: the rest of the reply
        // is not sent. What the system holds still goes out when the client
        // sent nothing the gate has not read; otherwise the close is a reset,
        // and that is dropped too.
        for (GateConnection* connection : late) close(*connection);
        _closed.clear();
        _budget.report(now);
        _budget.forget(now);
    }

    const LoopContext _context;
    int _listen;  // its address tags the listening socket's events
    const GateLimits& _limits;
    ConnectionBudget& _budget;
    // The descriptor kept aside to take a newcomer with when the system has
    // none left; one for every loop of the gate.
    KeptDescriptors& _spare;
    const Clock::duration _takenInterval;
    int _epoll = -1;
    int _wake = -1;
    std::thread _thread;
    bool _acceptPaused = false;
    // Since when newcomers wait with nothing to close for them, the system's
    // queue not seen empty since (waitForRoom).
    std::optional<Clock::time_point> _roomAwaitedSince;
    // The loop has seen the stop (beginStopping).
    bool _stopping = false;
    std::mutex _stoppingMutex;
    std::condition_variable _stoppingChanged;
    // The connections that may be closed for room, by kind; each connection
    // leaves its list as it goes.
    LoopRooms _rooms;
    // Every connection of the loop by its site; each leaves it as it goes.
    SiteRoster _roster;
    // Touched only by the loop's thread.
    std::unordered_map<int, std::unique_ptr<GateConnection>> _connections;
    std::vector<std::unique_ptr<GateConnection>> _closed;
    std::mutex _returnedMutex;
    std::vector<GateConnection*> _returned;
};

GateLoopRefused::GateLoopRefused(const char* call, int error)
    : std::runtime_error(std::string(call) + ": " + std::strerror(error)), call(call), error(error) {}

GateLoop::GateLoop(const LoopContext& context) : _impl(std::make_unique<Impl>(context)) {}

void GateLoop::start() {
    _impl->start();
}

GateLoop::~GateLoop() = default;

void GateLoop::notify() {
    _impl->notify();
}

void GateLoop::awaitStopping() {
    _impl->awaitStopping();
}

void GateLoop::join() {
    _impl->join();
}

void GateLoop::answer(LineJob&& job) {
    job.connection->loop->answer(std::move(job));
}

}  // namespace velloria
