#include "RequestGate.h"

#include <httplib.h>

#include <arpa/inet.h>
#include <dirent.h>
#include <fcntl.h>
#include <malloc.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <linux/sockios.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <limits>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velloria {

namespace {

using Clock = std::chrono::steady_clock;

// A connection that closes (after a refusal, or after its last reply) reads and
// drops what the client is still sending for at most this long, or this much,
// so that the client sees every reply before the connection closes; then it
// closes.
constexpr auto kLingerTime = std::chrono::seconds(2);
constexpr size_t kLingerBytes = 64 * 1024;
// New connections taken at one go, before the loop reads what has come on
// those it has.
constexpr int kAcceptBatch = 64;
// The most connections closed at one go to make room when they are stalled on
// a reply (finding them means looking at every such connection).
constexpr size_t kStalledBatch = 16;
// The log says at most this often that the budget is full.
constexpr auto kReportInterval = std::chrono::seconds(5);
// Freed memory goes back to the system once the connections have fallen to half
// of their peak, when that peak was at least this many.
constexpr size_t kTrimPeak = 256;
// How often deadlines are checked.
constexpr auto kSweepInterval = std::chrono::milliseconds(100);
// How often the gate looks at how much of a reply its client has taken, while
// the reply waits for the client (at most; a quarter of the write limit when
// that is shorter). A client is reset at most this long after the write limit
// has passed since it last took a byte.
constexpr auto kTakenInterval = std::chrono::milliseconds(500);
// How long a worker that has just answered waits for the same client's next
// request, when nobody else waits, before it hands the connection back: long
// enough for a client that asks again at once, too short for slow clients to
// hold workers.
constexpr auto kNextRequestGrace = std::chrono::nanoseconds(std::chrono::milliseconds(2));

const char* reason(int status) {
    switch (status) {
        case 400: return "Bad Request";
        case 408: return "Request Timeout";
        case 411: return "Length Required";
        case 413: return "Payload Too Large";
        case 414: return "URI Too Long";
        case 431: return "Request Header Fields Too Large";
        case 503: return "Service Unavailable";
        default: return "Error";
    }
}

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

std::string replyText(int status, const std::string& why) {
    std::string body;
    switch (status) {
        case 400: body = "bad request: " + why + "\n"; break;
        case 408: body = "request timeout\n"; break;
        case 411: body = "length required\n"; break;
        case 413: body = "request too large\n"; break;
        case 414: body = "request line too long\n"; break;
        case 431: body = "request header fields too large\n"; break;
        case 503: body = "too many connections\n"; break;
        default: body = "request refused\n"; break;
    }
    return "HTTP/1.1 " + std::to_string(status) + " " + reason(status) +
           "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) +
           "\r\nConnection: close\r\n\r\n" + body;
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
// has not taken yet: those sent and not acknowledged, and those not sent. The
// count goes down as the client reads, also while the system has no room for
// more of the reply. -1 when the system cannot tell.
int untaken(int fd) {
    int bytes = 0;
    return ioctl(fd, SIOCOUTQ, &bytes) == 0 ? bytes : -1;
}

}  // namespace

std::string RequestGate::client(const std::string& address) {
    in_addr ipv4{};
    if (inet_pton(AF_INET, address.c_str(), &ipv4) == 1) return address;
    in6_addr ipv6{};
    if (inet_pton(AF_INET6, address.c_str(), &ipv6) != 1) return address;
    char text[INET6_ADDRSTRLEN] = "";
    if (IN6_IS_ADDR_V4MAPPED(&ipv6)) {
        inet_ntop(AF_INET, &ipv6.s6_addr[12], text, sizeof text);
        return text;
    }
    std::memset(&ipv6.s6_addr[8], 0, 8);
    inet_ntop(AF_INET6, &ipv6, text, sizeof text);
    return std::string(text) + "/64";
}

std::string RequestGate::site(const std::string& address) {
    in6_addr ipv6{};
    if (inet_pton(AF_INET6, address.c_str(), &ipv6) != 1 || IN6_IS_ADDR_V4MAPPED(&ipv6)) return client(address);
    std::memset(&ipv6.s6_addr[6], 0, 10);
    char text[INET6_ADDRSTRLEN] = "";
    inet_ntop(AF_INET6, &ipv6, text, sizeof text);
    return std::string(text) + "/48";
}

size_t RequestGate::budget(size_t descriptorLimit, size_t inUse, size_t workers) {
    const size_t kept = inUse + 4 * workers + 64;
    return descriptorLimit > kept + 16 ? descriptorLimit - kept : 16;
}

size_t RequestGate::fairShare(size_t workers, size_t asking) {
    return std::max<size_t>(1, workers / std::max<size_t>(2, asking));
}

size_t RequestGate::reserved(size_t workers) {
    return workers / 4;
}

struct RequestGate::Connection {
    // The connections of one loop that may be closed to make room, of one
    // kind, in the order they joined: a list through the connections
    // themselves. Only the loop changes it; other loops read its size.
    struct Room {
        Connection* first = nullptr;
        Connection* last = nullptr;
        std::atomic<size_t> size{0};
    };

    ~Connection() {
        leaveRoom();
        if (open) open->fetch_sub(1, std::memory_order_relaxed);
    }

    // Takes it out of its list of connections that may be closed for room.
    void leaveRoom() {
        if (!room) return;
        (previous ? previous->next : room->first) = next;
        (next ? next->previous : room->last) = previous;
        room->size.fetch_sub(1, std::memory_order_relaxed);
        room = nullptr;
        previous = next = nullptr;
    }
    // Puts it at the end of `list`, unless it is there already.
    void joinRoom(Room* list) {
        if (room == list) return;
        leaveRoom();
        if (!list) return;
        room = list;
        previous = list->last;
        (previous ? previous->next : list->first) = this;
        list->last = this;
        list->size.fetch_add(1, std::memory_order_relaxed);
    }

    int fd = -1;
    std::string address;
    int port = 0;
    std::string client;  // what it is counted for (RequestGate::client)
    std::string site;    // and where it is counted too (RequestGate::site)
    // The count of open connections it is in, until it closes.
    std::atomic<size_t>* open = nullptr;
    Room* room = nullptr;
    Connection* previous = nullptr;
    Connection* next = nullptr;
    std::string received;
    // The reply being sent and how much of it has gone; the reply's last byte
    // ends the connection when `closing`.
    std::string reply;
    size_t replySent = 0;
    bool closing = false;
    // Its reply waits for the client to take it, until writeDeadline, which
    // each byte taken moves on. The loop's alone.
    bool writing = false;
    Clock::time_point writeDeadline;
    // What the system held for the client (untaken) when the loop last
    // looked, and when it looks again.
    int untaken = -1;
    Clock::time_point nextLook;
    Clock::time_point idleDeadline;
    Clock::time_point requestDeadline;
    bool started = false;  // a byte of the current request has come
    // Its request is in the line or with a worker. The loop reads it while a
    // worker has the connection, and the worker sets it again when it takes the
    // connection's next request itself.
    std::atomic<bool> busy{false};
    bool lingering = false;
    size_t discarded = 0;
    bool continueSent = false;
    bool counted = false;  // holds a place under its client's cap
    int served = 0;
};

// A whole request waiting in the line for a worker.
struct RequestGate::Job {
    Loop* loop = nullptr;
    Connection* connection = nullptr;
    std::string request;
    bool last = false;  // the connection's last: it is closed after the reply
};

// What the gate's loops and workers share: the listening socket, the limits,
// the count of open connections per client and the line.
struct RequestGate::Shared {
    Shared(int listenSocket, GateLimits gateLimits, Serve serveRequest, std::function<void(const std::string&)> logLine)
        : listen(listenSocket),
          limits(gateLimits),
          serve(std::move(serveRequest)),
          log(std::move(logLine)),
          workerCount(std::max<size_t>(gateLimits.workers, 1)),
          budget(gateLimits.maxConnections > 0 ? gateLimits.maxConnections : budgetNow(workerCount)),
          spare(::open("/dev/null", O_RDONLY | O_CLOEXEC)),
          loops(std::max<size_t>(1, gateLimits.loops)) {}
    ~Shared() {
        if (spare >= 0) ::close(spare);
    }

    // The budget under the descriptor limit as it is now.
    static size_t budgetNow(size_t workers) {
        rlimit files{};
        if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return 1u << 20;
        size_t inUse = 0;
        if (DIR* folder = opendir("/proc/self/fd")) {
            while (readdir(folder)) ++inUse;
            closedir(folder);
        }
        return RequestGate::budget(files.rlim_cur, inUse, workers);
    }

    // Counts a new connection of `client` and its `site`; false when either
    // is at its cap.
    bool admit(const std::string& client, const std::string& site) {
        std::lock_guard<std::mutex> lock(clientMutex);
        int& held = perClient[client];
        if (limits.maxConnectionsPerAddress > 0 && held >= limits.maxConnectionsPerAddress) return false;
        if (site != client) {
            int& together = perSite[site];
            if (limits.maxConnectionsPerSite > 0 && together >= limits.maxConnectionsPerSite) {
                if (held == 0) perClient.erase(client);
                return false;
            }
            ++together;
        }
        ++held;
        return true;
    }
    // Counts again a connection that gave up its place, beyond the cap if need be.
    void hold(const std::string& client, const std::string& site) {
        std::lock_guard<std::mutex> lock(clientMutex);
        ++perClient[client];
        if (site != client) ++perSite[site];
    }
    void release(const std::string& client, const std::string& site) {
        std::lock_guard<std::mutex> lock(clientMutex);
        auto found = perClient.find(client);
        if (found != perClient.end() && --found->second <= 0) perClient.erase(found);
        if (site == client) return;
        auto together = perSite.find(site);
        if (together != perSite.end() && --together->second <= 0) perSite.erase(together);
    }

    // How room was made for new connections since the log last said so.
    enum Made { ClosedClosing, ClosedIdle, ClosedStalled, TurnedAway, NoDescriptor, kMadeKinds };
    void made(Made how, size_t count = 1) { madeCounts[how].fetch_add(count, std::memory_order_relaxed); }

    // Says in the log that the budget is full and how room was made: at once
    // the first time, then at most once every kReportInterval, with the counts
    // since the line before.
    void report(Clock::time_point now) {
        const int64_t at = now.time_since_epoch().count();
        int64_t due = nextReport.load(std::memory_order_relaxed);
        if (at < due) return;
        bool any = false;
        for (const auto& count : madeCounts) any = any || count.load(std::memory_order_relaxed) > 0;
        if (!any) return;
        const int64_t next = (now + kReportInterval).time_since_epoch().count();
        if (!nextReport.compare_exchange_strong(due, next)) return;
        size_t counts[kMadeKinds];
        for (int k = 0; k < kMadeKinds; ++k) counts[k] = madeCounts[k].exchange(0);
        const int64_t since = lastReport.exchange(at);
        const double seconds = std::chrono::duration<double>(Clock::duration(at - since)).count();
        const size_t openNow = open.load();
        char text[400];
        std::snprintf(text, sizeof text,
                      "velloria-server: %s the connection budget of %zu (%zu open); in the last %.0f s, to make room, "
                      "%zu idle, %zu closing and %zu stalled on a reply were closed; %zu newcomers were turned away "
                      "(503) with nothing to close; %zu accepts found no descriptor left",
                      counts[NoDescriptor] > 0 ? "the system's descriptors ran out below" : "new connections fill", budget,
                      openNow,
                      seconds, counts[ClosedIdle], counts[ClosedClosing], counts[ClosedStalled], counts[TurnedAway],
                      counts[NoDescriptor]);
        log(text);
    }

    // Gives freed memory back to the system once the connections have fallen
    // to half of a high peak: one client's attack may have made room for
    // thousands of requests and replies.
    void trim() {
        size_t peak = peakOpen.load(std::memory_order_relaxed);
        const size_t now = open.load(std::memory_order_relaxed);
        if (peak < kTrimPeak || now > peak / 2) return;
        if (!peakOpen.compare_exchange_strong(peak, now)) return;
        malloc_trim(0);
    }
    void opened() {
        const size_t now = open.fetch_add(1, std::memory_order_relaxed) + 1;
        size_t peak = peakOpen.load(std::memory_order_relaxed);
        while (now > peak && !peakOpen.compare_exchange_weak(peak, now)) {
        }
    }

    // Puts a whole request in the line, behind the other requests of its
    // site. A worker that puts its connection's next request there takes
    // from the line right after; another is woken only when others wait too.
    void submit(Job job, bool byWorker) {
        bool wake = true;
        {
            std::lock_guard<std::mutex> lock(lineMutex);
            wake = !byWorker || waiting > 0;
            const std::string& site = job.connection->site;
            Asker& asker = askers[site];
            if (asker.waiting.empty()) turns.push_back(site);
            asker.waiting.push_back(std::move(job));
            waitingNow = ++waiting;
        }
        if (wake) lineChanged.notify_one();
    }

    // On a worker that has just answered a request from `site`: whether it
    // may go on with the same connection (wait a moment for its next request,
    // and answer that at once). Only while no request of another site waits
    // that an idle worker will not take, and the site is within its share.
    // Requests of the same site wait in the line as they would for a worker.
    bool mayKeepOn(const std::string& site) {
        if (waitingNow.load(std::memory_order_relaxed) == 0) return true;
        std::lock_guard<std::mutex> lock(lineMutex);
        auto found = askers.find(site);
        if (found == askers.end()) return waiting <= idle;
        return waiting - found->second.waiting.size() <= idle && found->second.inHand <= share();
    }

    AddressLoad load(const std::string& site) {
        std::lock_guard<std::mutex> lock(lineMutex);
        auto found = askers.find(site);
        if (found == askers.end()) return {};
        const Asker& asker = found->second;
        return {asker.inHand, asker.waiting.size(), !asker.waiting.empty() && !mayTake(asker, share())};
    }

    // A worker's life: takes requests from the line in turn and answers them,
    // until the gate stops and the line is empty.
    void work();

    // The workers answer what is in the line, then end.
    void endWork() {
        {
            std::lock_guard<std::mutex> lock(lineMutex);
            ending = true;
        }
        lineChanged.notify_all();
        for (std::thread& worker : workers) worker.join();
        workers.clear();
    }

    const int listen;
    const GateLimits limits;
    const Serve serve;
    const std::function<void(const std::string&)> log;
    const size_t workerCount;
    std::vector<std::thread> workers;
    // The gate stops: it takes no connection and no request more. Every reply
    // still going out must be out by stopDeadline (set before), for the whole
    // stop. workersEnded once every request in hand or in the line is answered.
    std::atomic<bool> stopping{false};
    Clock::time_point stopDeadline;
    std::atomic<bool> workersEnded{false};
    std::mutex clientMutex;
    std::unordered_map<std::string, int> perClient;
    std::unordered_map<std::string, int> perSite;
    // Open connections of every loop, and the most they may be.
    const size_t budget;
    std::atomic<size_t> open{0};
    std::atomic<size_t> peakOpen{0};
    // A descriptor kept aside: given up for a moment when the system has none
    // left, to take a newcomer and tell it 503.
    std::mutex spareMutex;
    int spare = -1;
    // Every loop, once it has started.
    std::vector<std::atomic<Loop*>> loops;
    std::atomic<size_t> madeCounts[kMadeKinds] = {};
    std::atomic<int64_t> nextReport{std::numeric_limits<int64_t>::min()};
    std::atomic<int64_t> lastReport{Clock::now().time_since_epoch().count()};

  private:
    // A site with requests in hand or waiting.
    struct Asker {
        std::deque<Job> waiting;
        size_t inHand = 0;
    };

    // Under lineMutex: the most workers one site may hold now.
    size_t share() const {
        if (!limits.fairShare || stopping) return std::numeric_limits<size_t>::max();
        return fairShare(workerCount, askers.size());
    }

    // Under lineMutex: whether a free worker may take the site's next request.
    bool mayTake(const Asker& asker, size_t most) const {
        if (asker.inHand >= most) return false;
        if (asker.inHand == 0 || !limits.fairShare || stopping) return true;
        return workerCount - inHandTotal > reserved(workerCount);
    }

    // Under lineMutex: the waiting request of the next site in turn that is
    // within its share; false when there is none.
    bool take(Job* job) {
        const size_t most = share();
        for (size_t tried = 0; tried < turns.size(); ++tried) {
            std::string site = std::move(turns.front());
            turns.pop_front();
            Asker& asker = askers[site];
            if (!mayTake(asker, most)) {
                turns.push_back(std::move(site));
                continue;
            }
            *job = std::move(asker.waiting.front());
            asker.waiting.pop_front();
            waitingNow = --waiting;
            ++asker.inHand;
            ++inHandTotal;
            if (!asker.waiting.empty()) turns.push_back(std::move(site));
            return true;
        }
        return false;
    }

    // Under lineMutex: a worker has finished with a request from `site`.
    void finished(const std::string& site) {
        auto found = askers.find(site);
        if (found == askers.end()) return;
        --inHandTotal;
        if (--found->second.inHand > 0 || !found->second.waiting.empty()) return;
        askers.erase(found);
        // One site fewer asking: the others' shares may have grown.
        if (waiting > 0) lineChanged.notify_all();
    }

    std::mutex lineMutex;
    std::condition_variable lineChanged;
    std::unordered_map<std::string, Asker> askers;
    std::deque<std::string> turns;  // the sites with requests waiting, in turn
    size_t waiting = 0;             // requests in the line
    std::atomic<size_t> waitingNow{0};  // the same, read without the lock
    size_t idle = 0;                // workers waiting for a request
    size_t inHandTotal = 0;         // requests that workers have in hand
    bool ending = false;
};

// One thread with its own set of connections; every loop takes new connections
// from the shared listening socket.
class RequestGate::Loop {
  public:
    Loop(Shared& shared, size_t index)
        : _shared(shared),
          _listen(shared.listen),
          _limits(shared.limits),
          _takenInterval(std::min<Clock::duration>(kTakenInterval, shared.limits.write / 4)) {
        _epoll = epoll_create1(EPOLL_CLOEXEC);
        _wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
        watchListener();
        epoll_event wake{};
        wake.events = EPOLLIN;
        wake.data.ptr = &_wake;
        epoll_ctl(_epoll, EPOLL_CTL_ADD, _wake, &wake);
        _shared.loops[index] = this;
        _thread = std::thread([this] { run(); });
    }

    ~Loop() {
        join();
        for (auto& [fd, connection] : _connections) ::close(fd);
        // Before the lists of connections that may be closed for room, which
        // each connection leaves as it goes.
        _connections.clear();
        _closed.clear();
        ::close(_wake);
        ::close(_epoll);
    }

    // Wakes the loop's thread.
    void notify() {
        uint64_t one = 1;
        ssize_t ignored = ::write(_wake, &one, sizeof one);
        (void)ignored;
    }

    // Once the shared stop flag is set: waits until the loop takes no
    // connection and puts no request in the line any more.
    void awaitStopping() {
        std::unique_lock<std::mutex> lock(_stoppingMutex);
        _stoppingChanged.wait(lock, [this] { return _stopping; });
    }

    // Waits for the loop's thread to end: once the workers have ended, when
    // every reply has gone out or the stop's deadline has passed.
    void join() {
        if (!_thread.joinable()) return;
        notify();
        _thread.join();
    }

    // On a worker: answers the job's request, and the connection's next ones
    // while nobody else waits for a worker and they come at once. Otherwise a
    // next request that is whole goes back into the line, behind whoever waits
    // there, and a connection without one goes back to the loop to wait for it.
    // Each reply goes out as far as the socket takes it at once; a connection
    // whose reply is not all sent goes back to the loop, which sends the rest.
    void answer(Job job) {
        Connection& connection = *job.connection;
        bool keep = false;
        try {
            keep = serveOne(connection, std::move(job));
            for (;;) {
                const Sending sending = sendReply(connection);
                if (sending == Sending::Broken) keep = false;
                if (sending != Sending::Done || !keep || _shared.stopping) break;
                HeadVerdict next;
                bool closed = receive(connection);
                const bool keepOn = _shared.mayKeepOn(connection.site);
                if (!closed && keepOn && !whole(connection, &next)) closed = awaitNext(connection);
                if (!whole(connection, &next)) {
                    keep = !closed;
                    break;
                }
                Job again = takeRequest(connection, next);
                if (!keepOn || !_shared.mayKeepOn(connection.site)) {
                    _shared.submit(std::move(again), true);
                    return;
                }
                keep = serveOne(connection, std::move(again));
            }
        } catch (...) {
            keep = false;
            std::string().swap(connection.reply);
            connection.replySent = 0;
        }
        connection.closing = !keep;
        // A reply still going out holds the place itself (sendReply).
        if (!keep && connection.reply.empty()) freePlace(connection);
        {
            std::lock_guard<std::mutex> lock(_returnedMutex);
            _returned.push_back(&connection);
        }
        notify();
    }

  private:
    void run() {
        std::vector<epoll_event> events(256);
        Clock::time_point nextSweep = Clock::now() + kSweepInterval;
        for (;;) {
            if (_shared.stopping && !_stopping) beginStopping();
            if (_shared.workersEnded) {
                takeReturned();
                if (_connections.empty() || Clock::now() >= _shared.stopDeadline) break;
            }
            int timeout = -1;
            if (!_connections.empty() || _acceptPaused) {
                timeout = static_cast<int>(std::max<int64_t>(
                    0, std::chrono::duration_cast<std::chrono::milliseconds>(nextSweep - Clock::now()).count() + 1));
            }
            int count = epoll_wait(_epoll, events.data(), static_cast<int>(events.size()), timeout);
            if (count < 0 && errno != EINTR) {
                _shared.log("velloria-server: waiting for connections failed: " + std::string(std::strerror(errno)));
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
            if (it->second->busy) {
                ++it;
                continue;
            }
            freePlace(*it->second);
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
            Connection& connection = *it->second;
            if (connection.busy) {
                ++it;
                continue;
            }
            if (connection.writing) {
                connection.closing = true;
                ++it;
                continue;
            }
            // What a closing connection's client sent last is dropped, so that
            // the close is no reset.
            if (connection.lingering) discard(connection);
            freePlace(connection);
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
                if (_acceptPaused && !_shared.stopping && _shared.open.load() < _shared.budget) {
                    watchListener();
                    _acceptPaused = false;
                }
            } else {
                Connection& connection = *static_cast<Connection*>(tag);
                if (connection.fd < 0) continue;  // closed for room earlier in this round
                if (connection.writing) {
                    onWritable(connection);
                } else {
                    onReadable(connection);
                }
            }
        }
        _closed.clear();
    }

    // Takes new connections, a batch at a time, making room for each when the
    // budget is full.
    void acceptAll() {
        for (int taken = 0; taken < kAcceptBatch; ++taken) {
            sockaddr_storage peer{};
            socklen_t size = sizeof peer;
            int fd = accept4(_listen, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                // The budget was not enough for what else the process opened:
                // a newcomer is taken all the same.
                if (errno == EMFILE || errno == ENFILE) {
                    const Spare spare = acceptWithSpare();
                    if (spare == Spare::Took) continue;
                    if (spare == Spare::NoneWaiting) return;
                }
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    // Stop taking connections for a moment instead of spinning
                    // on the listening socket.
                    pauseAccepting();
                }
                return;
            }
            bool turnAway = false;
            bool pause = false;
            if (_shared.open.load(std::memory_order_relaxed) >= _shared.budget) {
                const Found found = makeRoom();
                // When another loop closes what goes first, this one takes no
                // more until it has (or until the next sweep).
                pause = found == Found::Elsewhere;
                turnAway = found == Found::None;
                if (turnAway) _shared.made(Shared::TurnedAway);
                _shared.report(Clock::now());
            }
            take(fd, peer, turnAway);
            if (pause) {
                pauseAccepting();
                return;
            }
        }
    }

    void take(int fd, const sockaddr_storage& peer, bool turnAway) {
        auto connection = std::make_unique<Connection>();
        connection->fd = fd;
        connection->open = &_shared.open;
        _shared.opened();
        if (turnAway) {
            sendQuietly(fd, replyText(503, ""));
            ::close(fd);
            return;
        }
        addressOf(peer, connection->address, connection->port);
        connection->client = client(connection->address);
        connection->site = site(connection->address);
        if (!_shared.admit(connection->client, connection->site)) {
            sendQuietly(fd, replyText(503, ""));
            ::close(fd);
            return;
        }
        connection->counted = true;
        int yes = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        ready(*connection, Clock::now());
        Connection* raw = connection.get();
        _connections.emplace(fd, std::move(connection));
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP | EPOLLONESHOT;
        event.data.ptr = raw;
        epoll_ctl(_epoll, EPOLL_CTL_ADD, fd, &event);
        file(*raw);
    }

    void pauseAccepting() {
        epoll_ctl(_epoll, EPOLL_CTL_DEL, _listen, nullptr);
        _acceptPaused = true;
    }

    enum class Spare { Took, NoneWaiting, None };

    // With no descriptor left (the system says so whether a newcomer waits or
    // not): gives up the spare one for a moment to see. A newcomer is then
    // taken, once a connection of this loop is closed to make room, or told
    // 503.
    Spare acceptWithSpare() {
        std::lock_guard<std::mutex> lock(_shared.spareMutex);
        if (_shared.spare < 0) _shared.spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        if (_shared.spare < 0) {
            // Newcomers wait for the next sweep: the log says why.
            _shared.made(Shared::NoDescriptor);
            _shared.report(Clock::now());
            return Spare::None;
        }
        ::close(_shared.spare);
        sockaddr_storage peer{};
        socklen_t size = sizeof peer;
        const int fd = accept4(_listen, reinterpret_cast<sockaddr*>(&peer), &size, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            const bool turnAway = shedFirst() == 0;
            _shared.made(Shared::NoDescriptor);
            if (turnAway) _shared.made(Shared::TurnedAway);
            _shared.report(Clock::now());
            take(fd, peer, turnAway);
        }
        _shared.spare = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        return fd >= 0 ? Spare::Took : Spare::NoneWaiting;
    }

    // ---- room for newcomers ----

    // The kinds of connections closed for room, in the order they go.
    enum Kind { Closing, Idle, Stalled, kKinds };
    Connection::Room& room(int kind) { return kind == Closing ? _closingRoom : kind == Idle ? _idleRoom : _stalledRoom; }

    // Puts the connection in the list of its kind, when it may be closed for
    // room, or takes it out.
    void file(Connection& connection) {
        Connection::Room* list = nullptr;
        if (connection.fd >= 0 && !connection.busy) {
            if (connection.lingering) {
                list = &_closingRoom;
            } else if (connection.writing) {
                list = &_stalledRoom;
            } else if (!connection.started && connection.received.empty()) {
                list = &_idleRoom;
            }
        }
        connection.joinRoom(list);
    }

    enum class Found { Made, Elsewhere, None };

    // The budget is full: closes the first connection that goes for a
    // newcomer when it is this loop's, or asks the loop that has it.
    Found makeRoom() {
        if (_shared.stopping) return Found::None;
        for (int kind = 0; kind < kKinds; ++kind) {
            if (shed(kind) > 0) return Found::Made;
            Loop* most = nullptr;
            size_t mostCount = 0;
            for (const auto& other : _shared.loops) {
                Loop* loop = other.load();
                if (!loop || loop == this) continue;
                const size_t count = loop->room(kind).size.load(std::memory_order_relaxed);
                if (count > mostCount) {
                    most = loop;
                    mostCount = count;
                }
            }
            if (most) {
                most->_roomAsked.fetch_add(1);
                most->notify();
                return Found::Elsewhere;
            }
        }
        return Found::None;
    }

    // Another loop asked for room: closes as many as it asked for, in order,
    // and wakes the other loops to take connections again.
    void makeRoomAsked() {
        size_t asked = _roomAsked.exchange(0);
        if (asked == 0 || _shared.stopping) return;
        size_t closed = 0;
        while (closed < asked) {
            const size_t n = shedFirst();
            if (n == 0) break;
            closed += n;
        }
        for (const auto& other : _shared.loops) {
            Loop* loop = other.load();
            if (loop && loop != this) loop->notify();
        }
        _shared.report(Clock::now());
    }

    // Closes connections of the first kind this loop has; how many.
    size_t shedFirst() {
        for (int kind = 0; kind < kKinds; ++kind) {
            if (size_t closed = shed(kind)) return closed;
        }
        return 0;
    }

    // Closes the connection of `kind` that goes first, or a few stalled on a
    // reply; how many.
    size_t shed(int kind) {
        if (kind == Closing) {
            Connection* first = _closingRoom.first;
            if (!first) return 0;
            discard(*first);
            close(*first);
            _shared.made(Shared::ClosedClosing);
            return 1;
        }
        if (kind == Idle) {
            while (Connection* first = _idleRoom.first) {
                // Its next request has come: it is read at its turn, not closed.
                int pending = 0;
                if (ioctl(first->fd, FIONREAD, &pending) == 0 && pending > 0) {
                    first->leaveRoom();
                    continue;
                }
                close(*first);
                _shared.made(Shared::ClosedIdle);
                return 1;
            }
            return 0;
        }
        std::vector<Connection*> stalled;
        for (Connection* at = _stalledRoom.first; at; at = at->next) stalled.push_back(at);
        if (stalled.empty()) return 0;
        // A few at a time when there are many, each look being over them all.
        const size_t count = std::clamp<size_t>(stalled.size() / 8, 1, kStalledBatch);
        std::partial_sort(stalled.begin(), stalled.begin() + static_cast<std::ptrdiff_t>(count), stalled.end(),
                          [](const Connection* a, const Connection* b) { return a->writeDeadline < b->writeDeadline; });
        for (size_t i = 0; i < count; ++i) reset(*stalled[i]);
        _shared.made(Shared::ClosedStalled, count);
        return count;
    }

    // Closes with a reset: what the system still holds for the client is dropped.
    void reset(Connection& connection) {
        linger reset{1, 0};
        setsockopt(connection.fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
        close(connection);
    }

    // The connection waits for the start of its next request.
    void ready(Connection& connection, Clock::time_point now) {
        connection.started = false;
        connection.continueSent = false;
        connection.idleDeadline = now + _limits.idle;
        connection.requestDeadline = now + _limits.request;
    }

    // Waits for the connection's next event, in the list of its kind.
    void arm(Connection& connection, uint32_t events = EPOLLIN | EPOLLRDHUP) {
        epoll_event event{};
        event.events = events | EPOLLONESHOT;
        event.data.ptr = &connection;
        epoll_ctl(_epoll, EPOLL_CTL_MOD, connection.fd, &event);
        file(connection);
    }

    // Reads what the client has sent, no further than one whole request at the
    // largest: what follows waits in the socket until this request is answered.
    // True when the client closed or the connection broke.
    bool receive(Connection& connection) {
        const size_t cap = _limits.maxHeadBytes + _limits.maxBodyBytes + 1;
        char buffer[16384];
        while (connection.received.size() < cap) {
            ssize_t n = ::recv(connection.fd, buffer, std::min(sizeof buffer, cap - connection.received.size()), 0);
            if (n > 0) {
                connection.received.append(buffer, static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return false;
            return true;
        }
        return false;
    }

    // On a worker, right after a reply: waits a moment for the client's next
    // request and reads what has come. True when the client closed or the
    // connection broke.
    bool awaitNext(Connection& connection) {
        pollfd wait{connection.fd, POLLIN, 0};
        timespec grace{0, kNextRequestGrace.count()};
        if (::ppoll(&wait, 1, &grace, nullptr) <= 0) return false;
        return receive(connection);
    }

    // Answers one request into the connection's reply; whether the connection
    // may take another.
    bool serveOne(Connection& connection, Job job) {
        RequestStream stream(connection.fd, std::move(job.request), connection.address, connection.port,
                             connection.reply);
        const bool keep = _shared.serve(stream, job.last || _shared.stopping) && !job.last;
        connection.closing = !keep;
        return keep;
    }

    // Sends what the socket takes now of the connection's reply, without
    // waiting. A last reply gives up the connection's place under the cap as
    // it goes out: its client may connect again once it has read it, not
    // earlier, so that one client cannot fill the line past its cap with last
    // requests. While the client does not take all of it, the connection
    // counts again.
    Sending sendReply(Connection& connection) {
        if (connection.closing) freePlace(connection);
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
            if (connection.closing && !connection.counted) {
                _shared.hold(connection.client, connection.site);
                connection.counted = true;
            }
            return result;
        }
        std::string().swap(connection.reply);
        connection.replySent = 0;
        return result;
    }

    // Whether the connection's next request has come whole; its head in `verdict`.
    bool whole(const Connection& connection, HeadVerdict* verdict) const {
        if (connection.received.empty()) return false;
        *verdict = inspectHead(connection.received, _limits);
        return verdict->state == HeadVerdict::State::Complete &&
               connection.received.size() >= verdict->headBytes + verdict->bodyBytes;
    }

    // After a refusal: drops what the client still sends. True when the client
    // closed, the connection broke or the client sent more than the gate drops.
    bool discard(Connection& connection) {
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

    void onReadable(Connection& connection) {
        if (connection.lingering) {
            if (discard(connection)) {
                close(connection);
            } else {
                arm(connection);
            }
            return;
        }
        const bool ended = receive(connection);
        if (!examine(connection) && ended) {
            close(connection);
            return;
        }
        if (ended && !connection.busy) close(connection);
    }

    // Looks at what has come of the current request: puts it in the line when
    // it is whole, refuses it, or waits for more. False when it keeps waiting.
    bool examine(Connection& connection) {
        if (connection.received.empty()) {
            arm(connection);
            return false;
        }
        connection.started = true;
        HeadVerdict verdict = inspectHead(connection.received, _limits);
        if (verdict.state == HeadVerdict::State::Refused) {
            refuse(connection, verdict.status, verdict.why);
            return true;
        }
        if (verdict.state == HeadVerdict::State::Complete) {
            if (connection.received.size() >= verdict.headBytes + verdict.bodyBytes) {
                Job job = takeRequest(connection, verdict);
                connection.leaveRoom();
                _shared.submit(std::move(job), false);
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
    Job takeRequest(Connection& connection, const HeadVerdict& verdict) {
        const size_t total = verdict.headBytes + verdict.bodyBytes;
        Job job;
        job.loop = this;
        job.connection = &connection;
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
        connection.started = false;
        connection.busy = true;
        job.last = ++connection.served >= _limits.maxRequestsPerConnection || verdict.closeAfter || _shared.stopping;
        return job;
    }

    // Connections whose request a worker has answered.
    void takeReturned() {
        std::vector<Connection*> returned;
        {
            std::lock_guard<std::mutex> lock(_returnedMutex);
            returned.swap(_returned);
        }
        for (Connection* connection : returned) {
            connection->busy = false;
            if (_shared.stopping) connection->closing = true;
            if (connection->replySent < connection->reply.size()) {
                connection->writing = true;
                waitForClient(*connection, Clock::now());
                arm(*connection, EPOLLOUT);
                continue;
            }
            replied(*connection);
        }
    }

    // The client can take more of the reply, or the connection broke.
    void onWritable(Connection& connection) {
        const size_t before = connection.replySent;
        const Sending sending = sendReply(connection);
        if (sending == Sending::Broken) {
            close(connection);
            return;
        }
        if (sending == Sending::Blocked) {
            if (connection.replySent > before || tookSome(connection)) waitForClient(connection, Clock::now());
            arm(connection, EPOLLOUT);
            return;
        }
        connection.writing = false;
        replied(connection);
    }

    // The connection's reply waits for its client from `now` on: the write
    // limit starts again.
    void waitForClient(Connection& connection, Clock::time_point now) {
        connection.writeDeadline = now + _limits.write;
        connection.untaken = untaken(connection.fd);
        connection.nextLook = now + _takenInterval;
    }

    // Whether the client has taken bytes of its reply since the loop last
    // looked. What counts is what the client takes, as the system's count of
    // bytes it holds for the client goes down: the system makes room for more
    // of a reply only once the client has taken a good part of what it holds,
    // which a client reading slowly does less often than the write limit.
    bool tookSome(Connection& connection) {
        const int before = connection.untaken;
        connection.untaken = untaken(connection.fd);
        return connection.untaken >= 0 && connection.untaken < before;
    }

    // The connection's reply has gone out whole: it closes, or reads its next
    // request (which may have come whole already, right behind the last).
    void replied(Connection& connection) {
        if (connection.closing) {
            closeInStages(connection);
            return;
        }
        ready(connection, Clock::now());
        examine(connection);
    }

    void refuse(Connection& connection, int status, const std::string& why) {
        // The server closes: the client may connect again once it has the reply.
        freePlace(connection);
        sendQuietly(connection.fd, replyText(status, why));
        closeInStages(connection);
    }

    // Sends nothing more, then reads and drops what the client still sends
    // (onReadable) until it closes, or for kLingerTime at most: closed at once
    // with requests unread, the connection would be reset, and the replies the
    // client has not read yet dropped. Meanwhile the connection goes first
    // when room is wanted.
    void closeInStages(Connection& connection) {
        freePlace(connection);
        ::shutdown(connection.fd, SHUT_WR);
        std::string().swap(connection.received);
        std::string().swap(connection.reply);
        connection.replySent = 0;
        connection.lingering = true;
        connection.requestDeadline = Clock::now() + kLingerTime;
        arm(connection);
    }

    void sweep(Clock::time_point now) {
        if (_acceptPaused && !_shared.stopping) {
            watchListener();
            _acceptPaused = false;
        }
        std::vector<Connection*> expired;
        std::vector<Connection*> stalled;
        std::vector<Connection*> late;
        for (auto& [fd, connection] : _connections) {
            if (connection->busy) continue;
            if (connection->writing) {
                if (now >= connection->nextLook || now >= connection->writeDeadline) {
                    if (tookSome(*connection)) waitForClient(*connection, now);
                    connection->nextLook = now + _takenInterval;
                }
                if (now >= connection->writeDeadline) {
                    stalled.push_back(connection.get());
                } else if (_stopping && now >= _shared.stopDeadline) {
                    late.push_back(connection.get());
                }
            } else if (connection->lingering || connection->started) {
                if (now >= connection->requestDeadline) expired.push_back(connection.get());
            } else if (now >= connection->idleDeadline) {
                expired.push_back(connection.get());
            }
        }
        for (Connection* connection : expired) {
            if (connection->lingering) {
                // What came last is dropped too, so that the close is no reset.
                discard(*connection);
                close(*connection);
            } else if (connection->started) {
                refuse(*connection, 408, "");
            } else {
                close(*connection);
            }
        }
        // A client that took nothing for the write limit gets a reset: what
        // the kernel still holds for it is dropped now, not kept for a client
        // that does not read.
        for (Connection* connection : stalled) reset(*connection);
        // The gate stops, and its deadline has passed: what the system holds
        // still goes out, the rest of the reply does not.
        for (Connection* connection : late) close(*connection);
        _closed.clear();
        _shared.report(now);
        _shared.trim();
    }

    // Gives up the connection's place under its client's cap, once.
    void freePlace(Connection& connection) {
        if (!connection.counted) return;
        connection.counted = false;
        _shared.release(connection.client, connection.site);
    }

    // Only one loop is woken for each new connection.
    void watchListener() {
        epoll_event listen{};
        listen.events = EPOLLIN | EPOLLEXCLUSIVE;
        listen.data.ptr = &_listen;
        epoll_ctl(_epoll, EPOLL_CTL_ADD, _listen, &listen);
    }

    // Closes the connection at once. Its memory is kept until the loop has
    // handled the events it has in hand, which may name it.
    void close(Connection& connection) {
        int fd = connection.fd;
        freePlace(connection);
        connection.leaveRoom();
        if (connection.open) connection.open->fetch_sub(1, std::memory_order_relaxed);
        connection.open = nullptr;
        ::close(fd);
        connection.fd = -1;
        auto found = _connections.find(fd);
        if (found == _connections.end()) return;
        _closed.push_back(std::move(found->second));
        _connections.erase(found);
    }

    Shared& _shared;
    int _listen;
    const GateLimits& _limits;
    const Clock::duration _takenInterval;
    int _epoll = -1;
    int _wake = -1;
    std::thread _thread;
    bool _acceptPaused = false;
    // The loop has seen the stop (beginStopping).
    bool _stopping = false;
    std::mutex _stoppingMutex;
    std::condition_variable _stoppingChanged;
    // Touched only by the loop's thread.
    std::unordered_map<int, std::unique_ptr<Connection>> _connections;
    std::vector<std::unique_ptr<Connection>> _closed;
    // The connections that may be closed for room, by kind.
    Connection::Room _closingRoom;
    Connection::Room _idleRoom;
    Connection::Room _stalledRoom;
    // Connections another loop asked this one to close for room.
    std::atomic<size_t> _roomAsked{0};
    std::mutex _returnedMutex;
    std::vector<Connection*> _returned;
};

void RequestGate::Shared::work() {
    std::string finishedSite;
    bool answered = false;
    for (;;) {
        Job job;
        {
            std::unique_lock<std::mutex> lock(lineMutex);
            if (answered) finished(finishedSite);
            for (;;) {
                if (take(&job)) break;
                if (ending && waiting == 0) return;
                ++idle;
                lineChanged.wait(lock);
                --idle;
            }
        }
        // The connection may be gone once the worker has given it back.
        finishedSite = job.connection->site;
        answered = true;
        Loop* loop = job.loop;
        loop->answer(std::move(job));
    }
}

RequestGate::RequestGate(int listenSocket, GateLimits limits, Serve serve, std::function<void(const std::string&)> log)
    : _shared(std::make_unique<Shared>(listenSocket, limits, std::move(serve), std::move(log))) {
    fcntl(listenSocket, F_SETFL, fcntl(listenSocket, F_GETFL) | O_NONBLOCK);
    for (size_t i = 0; i < _shared->workerCount; ++i) _shared->workers.emplace_back([this] { _shared->work(); });
    const size_t loops = std::max<size_t>(1, limits.loops);
    for (size_t i = 0; i < loops; ++i) _loops.push_back(std::make_unique<Loop>(*_shared, i));
}

RequestGate::~RequestGate() {
    stop();
}

void RequestGate::stop() {
    if (_stopped) return;
    _stopped = true;
    // One deadline for the whole stop, whatever the number of loops: they send
    // the replies still going out side by side, while the workers answer.
    _shared->stopDeadline = Clock::now() + _shared->limits.write;
    // New connections are refused from now on, and those the system has
    // taken in but the gate has not are reset, rather than left waiting. (A
    // loop that sees the stop before it is told takes no connection then.)
    ::shutdown(_shared->listen, SHUT_RDWR);
    _shared->stopping = true;
    for (auto& loop : _loops) loop->notify();
    // Once no loop puts a request in the line any more, the workers answer
    // those in hand and in the line; their connections close after the reply.
    for (auto& loop : _loops) loop->awaitStopping();
    _shared->endWork();
    _shared->workersEnded = true;
    for (auto& loop : _loops) loop->join();
    ::close(_shared->listen);
}

RequestGate::AddressLoad RequestGate::load(const std::string& site) const {
    return _shared->load(site);
}

}  // namespace velloria
