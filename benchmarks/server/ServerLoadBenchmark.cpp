// Load on the game server over loopback: each endpoint with 1, 64 and 512
// concurrent connections for a few seconds, on SQLite and on PostgreSQL,
// reporting requests per second and the median and 99th-percentile latency.
//
// Peer: a bare cpp-httplib server in this process that answers every request
// with a constant, with the same worker threads, timeouts, requests per
// connection and listening queue as the game server, loaded by the same client
// with the same method and body right before each figure of the game server.
// The ratio shows what the game server's own work (form checks, database,
// JSON, pages) costs on top of the HTTP library and the client. (Every load
// client comes from 127.0.0.1, so the game server runs here without its cap on
// connections per address.)
//
// Then, on each database, the hostile network: 500 slow clients that each send
// their request one byte every 2 s (from 10 loopback addresses) and 64 clients
// that each send 20,000 header fields (from 4 addresses) stay connected while a
// normal client on 127.0.0.1 asks for the clock and checks for gifts, one request
// per connection; its p99 and failures are printed beside the target (p99 <= 1 s,
// no failure), and the bare peer under the same load for comparison.
//
// Then, on each database, one address floods the game server as deployed (cap
// per address on): 64 keep-alive connections from 127.0.0.1 send, as fast as
// they are answered, registrations (a fresh UUID each), gift receipts with a
// wrong UUID, or gift checks. Meanwhile a normal client on 127.0.0.2 asks for
// the clock and checks for gifts, one request per connection; its p99 and
// failures are printed beside the same target, with what the flood got.
//
// Then, on each database, clients that never read, in a private network whose
// loopback has MTU 1500 (so that the kernel buffers a connection as on a real
// link, not the host loopback's ten times more): 48 IPv4 addresses, then 32
// IPv6 addresses of one /64 (the server on ::), each with 16 connections that
// send 12 requests for the credit page at once, again every second, and never
// read. A normal client on another address asks for the clock; its p99 and
// failures are printed beside the target (p99 <= 1 s, no failure), then, after
// the attackers go quiet with their connections open, how long until every
// request is good again (<= 5 s), and the process's memory growth (<= 64 MB);
// the bare peer under the same attacks for comparison. Last among them, one
// household's or company's network: 256 /64s of one IPv6 /48 with 64
// connections each (16,384).
//
// Then, on each database, keep-alive clients at the descriptor limit: the
// server program as deployed, in a process of its own with the usual limit of
// 20,000 descriptors, and 320 loopback addresses with 64 keep-alive
// connections each (20,480) asking for the clock every 4 s; one the server
// ends is made again at its next turn. A normal client on 127.0.0.2 asks for
// the clock; its p99 and failures are printed beside the target (p99 <= 1 s, no
// failure, and a line of the server's log saying its budget is full), beside
// the bare peer in a process of its own at the same limit. The keep-alive
// clients run in processes of their own (AttackerProcesses), so that their
// ends fit wherever the descriptor limit is the server's.
//
// Then many networks together (ManyNetworks.h): attacks from thousands of
// addresses at once on the server program in a process of its own, beside an
// earlier build's program (--baseline-server) and the peer; and the writes
// that server makes after a shortage of descriptors has ended.
//
// Last, many sites at once (ManySites.h): 64 addresses (or each number that
// --many-sites-addresses lists, e.g. 8,64,200) with 4 keep-alive connections
// each asking for gift checks, registrations or both as fast as they are
// answered, on the server program as deployed, beside the peer and the
// --baseline-server program, in rounds, on each database.
//
//   server_load_benchmark [--seconds N] [--hostile-seconds N] [--flood-seconds N] [--never-read-seconds N]
//                         [--keep-alive-seconds N] [--many-networks-seconds N] [--many-sites-seconds N]
//                         [--many-sites-rounds N] [--many-sites-addresses N,N...] [--only PART]
//                         [--server PATH] [--baseline-server PATH] [--postgres URI]
// --only runs one part alone: an attack of the many networks together, the
// writes after a shortage, or many-sites. --server is the program measured
// wherever the game server runs in a process of its own (this build's by
// default). Without --postgres it starts a throwaway cluster
// (scripts/postgres-cluster.sh, with fsync on). The exit status is 1 when any
// request at 512 connections failed, the hostile, flood, never-read,
// keep-alive or many-networks target was missed, or the game server program
// did not start for many sites at once; 2 for an --only that names no part,
// or an option it does not know or that has no value (nothing is run then).
#include "Database.h"
#include "LoadClients.h"
#include "ManyNetworks.h"
#include "ManySites.h"
#include "NormalClient.h"
#include "OpenDatabase.h"
#include "Pages.h"
#include "PeerServer.h"
#include "PrivateNetwork.h"
#include "Program.h"
#include "RequestGate.h"
#include "Server.h"
#include "UsersWithGifts.h"

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using velloria::bench::Clock;
using velloria::bench::ConstantServer;
using velloria::bench::Endpoint;
using velloria::bench::Figures;
using velloria::bench::figuresOf;
using velloria::bench::kGiftsPerUser;
using velloria::bench::kTargetP99Ms;
using velloria::bench::metTarget;
using velloria::bench::normalClient;
using velloria::bench::Outcome;
using velloria::bench::PeerProcess;
using velloria::bench::uuidFor;
using velloria::bench::verdict;

const int kConcurrency[] = {1, 64, 512};

// Runs `clients` connections, each sending requests back to back until the time
// is up, and gathers every latency.
Figures load(int port, const Endpoint& endpoint, int clients, double seconds) {
    std::atomic<long> counter{0};
    std::atomic<long> failed{0};
    std::vector<std::vector<double>> latencies(static_cast<size_t>(clients));
    std::mutex mutex;
    std::condition_variable go;
    int ready = 0;
    bool started = false;
    Clock::time_point deadline;
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            httplib::Client http("127.0.0.1", port);
            http.set_keep_alive(true);
            http.set_tcp_nodelay(true);
            http.set_connection_timeout(60);
            http.set_read_timeout(60);
            http.set_write_timeout(60);
            std::vector<double>& mine = latencies[static_cast<size_t>(c)];
            mine.reserve(4096);
            {
                std::unique_lock<std::mutex> lock(mutex);
                ++ready;
                go.notify_all();
                go.wait(lock, [&] { return started; });
            }
            while (Clock::now() < deadline) {
                long n = counter++;
                Clock::time_point begin = Clock::now();
                httplib::Result result = endpoint.post
                                             ? http.Post(endpoint.path, endpoint.body(n), "application/x-www-form-urlencoded")
                                             : http.Get(endpoint.path);
                double ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
                if (!result || result->status != 200) {
                    ++failed;
                    continue;
                }
                mine.push_back(ms);
            }
        });
    }
    Clock::time_point begin;
    {
        std::unique_lock<std::mutex> lock(mutex);
        go.wait(lock, [&] { return ready == clients; });
        begin = Clock::now();
        deadline = begin + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
        started = true;
    }
    go.notify_all();
    for (auto& thread : threads) thread.join();
    double elapsed = std::chrono::duration<double>(Clock::now() - begin).count();

    std::vector<double> all;
    for (auto& mine : latencies) all.insert(all.end(), mine.begin(), mine.end());
    return figuresOf(all, failed, elapsed);
}

// ---- the hostile network ----

constexpr int kSlowClients = 500;
constexpr int kSlowAddresses = 10;
constexpr auto kSlowInterval = std::chrono::seconds(2);
constexpr int kFloods = 64;
constexpr int kFloodAddresses = 4;
constexpr int kFloodFields = 20000;

// A connection to 127.0.0.1:port from the loopback address `from`, whose
// connect, sends and receives give up after 5 s; -1 on failure.
int connectFrom(int port, const std::string& from) {
    return velloria::test::connectFrom(port, from.c_str(), 0, 5);
}

// The slow clients and the header floods, running until destroyed. A slow
// client whose connection the server ends starts again on a new one, as an
// attacker would.
class Hostiles {
  public:
    explicit Hostiles(int port) : _port(port) {
        _slowRequest = "POST /api/getowabi.php HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                       "application/x-www-form-urlencoded\r\nContent-Length: 5\r\n\r\nuno=1";
        _flood = "GET /api/gettime.php HTTP/1.1\r\nHost: 127.0.0.1\r\n";
        for (int i = 0; i < kFloodFields; ++i) _flood += "X-Flood-" + std::to_string(i) + ": 0123456789\r\n";
        _flood += "\r\n";
        _threads.emplace_back([this] { slow(); });
        for (int i = 0; i < kFloods; ++i) _threads.emplace_back([this, i] { flood(i); });
    }
    ~Hostiles() {
        _stop = true;
        for (auto& thread : _threads) thread.join();
    }
    // Waits until every slow client is connected (within a bound).
    void waitConnected() {
        for (int i = 0; i < 600 && _slowConnected < kSlowClients; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    }
    std::string summary() const {
        return std::to_string(_slowConnected.load()) + " slow connected, " + std::to_string(_slowCut.load()) +
               " slow connections ended by the server; floods: " + std::to_string(_flood431.load()) + " x 431, " +
               std::to_string(_floodOther.load()) + " other replies, " + std::to_string(_floodNone.load()) +
               " without a reply";
    }

  private:
    static std::string slowAddress(int i) { return "127.0.1." + std::to_string(1 + i % kSlowAddresses); }

    void slow() {
        std::vector<int> fds(kSlowClients, -1);
        std::vector<size_t> sent(kSlowClients, 0);
        for (int i = 0; i < kSlowClients && !_stop; ++i) {
            fds[static_cast<size_t>(i)] = connectFrom(_port, slowAddress(i));
            if (fds[static_cast<size_t>(i)] >= 0) ++_slowConnected;
        }
        // One byte per client every interval, spread over the interval.
        constexpr int kSlices = 50;
        int slice = 0;
        while (!_stop) {
            for (int i = slice; i < kSlowClients; i += kSlices) {
                int& fd = fds[static_cast<size_t>(i)];
                bool gone = fd < 0;
                if (!gone) {
                    char peek;
                    ssize_t waiting = recv(fd, &peek, 1, MSG_DONTWAIT | MSG_PEEK);
                    gone = waiting >= 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
                }
                if (!gone) {
                    size_t& at = sent[static_cast<size_t>(i)];
                    gone = send(fd, &_slowRequest[at % _slowRequest.size()], 1, MSG_NOSIGNAL | MSG_DONTWAIT) != 1;
                    ++at;
                }
                if (gone) {
                    if (fd >= 0) {
                        close(fd);
                        ++_slowCut;
                        --_slowConnected;
                    }
                    fd = connectFrom(_port, slowAddress(i));
                    sent[static_cast<size_t>(i)] = 0;
                    if (fd >= 0) ++_slowConnected;
                }
            }
            slice = (slice + 1) % kSlices;
            std::this_thread::sleep_for(std::chrono::duration_cast<std::chrono::milliseconds>(kSlowInterval) / kSlices);
        }
        for (int fd : fds) {
            if (fd >= 0) close(fd);
        }
    }

    void flood(int n) {
        const std::string from = "127.0.2." + std::to_string(1 + n % kFloodAddresses);
        while (!_stop) {
            int fd = connectFrom(_port, from);
            if (fd < 0) {
                ++_floodNone;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
                continue;
            }
            size_t sent = 0;
            while (sent < _flood.size() && !_stop) {
                ssize_t k = send(fd, _flood.data() + sent, _flood.size() - sent, MSG_NOSIGNAL);
                if (k <= 0) break;  // refused before the end
                sent += static_cast<size_t>(k);
            }
            char reply[64] = {};
            ssize_t got = recv(fd, reply, sizeof reply - 1, 0);
            close(fd);
            if (got >= 12 && std::string(reply, 12) == "HTTP/1.1 431") {
                ++_flood431;
            } else if (got > 0) {
                ++_floodOther;
            } else {
                ++_floodNone;
            }
        }
    }

    int _port;
    std::string _slowRequest;
    std::string _flood;
    std::atomic<bool> _stop{false};
    std::atomic<int> _slowConnected{0};
    std::atomic<long> _slowCut{0};
    std::atomic<long> _flood431{0};
    std::atomic<long> _floodOther{0};
    std::atomic<long> _floodNone{0};
    std::vector<std::thread> _threads;
};

// ---- one address flooding ----

constexpr int kFloodConnections = 64;
const char* const kFloodAddress = "127.0.0.1";
const char* const kNormalAddress = "127.0.0.2";

// Keep-alive connections from one address, each sending one kind of request
// as fast as it is answered, until stopped.
class Flood {
  public:
    Flood(int port, const Endpoint& endpoint) : _port(port), _endpoint(endpoint) {
        for (int i = 0; i < kFloodConnections; ++i) _threads.emplace_back([this] { run(); });
    }
    ~Flood() { stop(); }
    void stop() {
        _stop = true;
        for (auto& thread : _threads) thread.join();
        _threads.clear();
        if (_end == Clock::time_point()) _end = Clock::now();
    }
    std::string summary() const {
        double seconds = std::chrono::duration<double>(_end - _begin).count();
        char text[160];
        std::snprintf(text, sizeof text, "%.0f answered/s, %ld turned away (503), %ld without a reply",
                      static_cast<double>(_answered.load()) / std::max(seconds, 1e-9), _refused.load(), _none.load());
        return text;
    }

  private:
    void run() {
        httplib::Client http(kFloodAddress, _port);
        http.set_keep_alive(true);
        http.set_tcp_nodelay(true);
        http.set_connection_timeout(5);
        http.set_read_timeout(30);
        http.set_write_timeout(5);
        while (!_stop) {
            long n = _counter++;
            httplib::Result result = _endpoint.post
                                         ? http.Post(_endpoint.path, _endpoint.body(n), "application/x-www-form-urlencoded")
                                         : http.Get(_endpoint.path);
            if (!result) {
                ++_none;
            } else if (result->status == 503) {
                ++_refused;
            } else {
                ++_answered;
            }
        }
    }

    int _port;
    Endpoint _endpoint;
    Clock::time_point _begin = Clock::now();
    Clock::time_point _end;
    std::atomic<bool> _stop{false};
    std::atomic<long> _counter{0};
    std::atomic<long> _answered{0};
    std::atomic<long> _refused{0};
    std::atomic<long> _none{0};
    std::vector<std::thread> _threads;
};

// ---- clients that never read ----

constexpr int kNeverReadConnections = 16;  // from each address, unless the attack says otherwise
constexpr int kNeverReadRequests = 12;     // sent at once on each connection
constexpr double kQuietSeconds = 8;
constexpr double kTargetRecoverySeconds = 5;
constexpr double kTargetGrowthMb = 64;

// Where the clients that never read come from, and the normal client.
struct NeverReadAttack {
    const char* what;
    const char* listen;  // the server's listening address
    const char* host;    // the address clients connect to
    std::vector<std::string> from;
    const char* normal;
    int connections = kNeverReadConnections;  // from each address
};

const NeverReadAttack kNeverReadAttacks[] = {
    {"48 IPv4 addresses", "127.0.0.1", "127.0.0.1", velloria::test::numbered("127.0.1.%d", 48), "127.0.0.2"},
    {"32 IPv6 of one /64", "::", "::1", velloria::test::numbered("2001:db8:1:2::%x", 32), "2001:db8:1:3::1"},
    // 16,384 connections: one household's or company's network.
    {"256 /64s of a /48 x64", "::", "::1", velloria::test::numbered("2001:db8:7:%x::1", 256), "2001:db8:8::1", 64},
};

// Connections that each send a dozen requests for the credit page at once,
// with a 1 KiB receive buffer, and never read. Once a second each sends them
// again, and one that the server ended is made anew, as an attacker would,
// until they go quiet: then they send nothing more and keep their connections
// open.
class NeverReaders {
  public:
    NeverReaders(int port, const std::vector<std::string>& from, int each) : _port(port), _from(from), _each(each) {
        for (int k = 0; k < kNeverReadRequests; ++k) _requests += "GET /support/credit.html HTTP/1.1\r\nHost: x\r\n\r\n";
        _fds.assign(_from.size() * static_cast<size_t>(_each), -1);
        for (size_t i = 0; i < _fds.size(); ++i) _fds[i] = connectOne(i);
        _first = _made.load();
        _thread = std::thread([this] { run(); });
    }
    ~NeverReaders() {
        quiet();
        for (int fd : _fds) {
            if (fd >= 0) close(fd);
        }
    }
    void quiet() {
        _quiet = true;
        if (_thread.joinable()) _thread.join();
    }
    std::string summary() const {
        return std::to_string(_fds.size()) + " connections (" + std::to_string(_first) + " made at once), " +
               std::to_string(_made.load() - _first) + " made again after the server ended them";
    }

  private:
    int connectOne(size_t i) {
        int fd = velloria::test::connectFrom(_port, _from[i / static_cast<size_t>(_each)].c_str(), 1024);
        if (fd >= 0) {
            ++_made;
            ssize_t ignored = send(fd, _requests.data(), _requests.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
            (void)ignored;
        }
        return fd;
    }
    void run() {
        while (!_quiet) {
            for (int i = 0; i < 10 && !_quiet; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            for (size_t i = 0; i < _fds.size() && !_quiet; ++i) {
                int& fd = _fds[i];
                if (fd >= 0 && send(fd, _requests.data(), _requests.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 &&
                    errno != EAGAIN && errno != EWOULDBLOCK) {
                    close(fd);
                    fd = -1;
                }
                if (fd < 0) fd = connectOne(i);
            }
        }
    }

    int _port;
    std::vector<std::string> _from;
    int _each;
    std::string _requests;
    std::vector<int> _fds;
    std::atomic<bool> _quiet{false};
    std::atomic<size_t> _made{0};
    size_t _first = 0;
    std::thread _thread;
};

struct NeverReadResult {
    std::string server;  // "game SQLite", "peer"
    const char* what;
    Figures during;
    double recovery = 0;  // seconds after the attackers went quiet
    bool recovered = true;  // false: the last request after they went quiet still failed
    double growthMb = 0;  // the process's resident memory at its peak, over its start
    std::string attackers;
    std::string skipped;  // why the attack could not run here
};

// The descriptors an attack takes in this process: the attackers' ends of
// their connections and the server's ends of those its caps let in (per client
// and per site, as deployed), and some for the rest.
size_t descriptorsFor(const NeverReadAttack& attack) {
    const velloria::ServerOptions deployed;
    std::map<std::string, std::map<std::string, size_t>> perSite;
    for (const std::string& from : attack.from) {
        size_t& client = perSite[velloria::RequestGate::site(from)][velloria::RequestGate::client(from)];
        client = std::min<size_t>(client + static_cast<size_t>(attack.connections),
                                  static_cast<size_t>(deployed.maxConnectionsPerClient));
    }
    const size_t siteCap = static_cast<size_t>(deployed.maxConnectionsPerClient * velloria::Server::kClientsPerSite);
    size_t serverEnds = 0;
    for (const auto& [site, clients] : perSite) {
        size_t together = 0;
        for (const auto& [client, count] : clients) together += count;
        serverEnds += clients.size() > 1 || site != clients.begin()->first ? std::min(together, siteCap) : together;
    }
    return attack.from.size() * static_cast<size_t>(attack.connections) + serverEnds + 1024;
}

// One attack on the server on `port`: the normal client's figures while the
// attackers send, how long after they went quiet the normal client still saw
// a request fail or take longer than kTargetP99Ms, and the memory growth.
// Both ends of every connection are in this process, within its limit of
// `descriptors`; an attack that does not fit says so instead.
NeverReadResult neverRead(const std::string& server, int port, const NeverReadAttack& attack, const Endpoint& normal,
                          double seconds, size_t descriptors) {
    NeverReadResult result{server, attack.what, {}, 0, true, 0, "", ""};
    const size_t needed = descriptorsFor(attack);
    if (needed > descriptors) {
        result.skipped = "cannot run here: needs " + std::to_string(needed) + " descriptors, the limit is " +
                         std::to_string(descriptors);
        return result;
    }
    const size_t before = velloria::test::residentBytes();
    std::atomic<size_t> peak{before};
    std::atomic<bool> measured{false};
    std::thread sampler([&] {
        while (!measured) {
            peak = std::max(peak.load(), velloria::test::residentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
    });
    {
        NeverReaders attackers(port, attack.from, attack.connections);
        result.during = normalClient(port, {normal}, seconds, attack.normal, attack.host)[0];
        attackers.quiet();
        const Clock::time_point quietAt = Clock::now();
        std::vector<Outcome> outcomes;
        normalClient(port, {normal}, kQuietSeconds, attack.normal, attack.host, &outcomes);
        for (const Outcome& outcome : outcomes) {
            if (!outcome.good) {
                result.recovery = std::max(result.recovery, std::chrono::duration<double>(outcome.end - quietAt).count());
            }
        }
        // Still failing at the end: when every request would be good again is not known.
        result.recovered = !outcomes.empty() && outcomes.back().good;
        result.attackers = attackers.summary();
    }
    measured = true;
    sampler.join();
    result.growthMb = static_cast<double>(peak.load() - before) / (1 << 20);
    return result;
}

bool metNeverReadTarget(const NeverReadResult& result) {
    return result.during.failed == 0 && result.during.done > 0 && result.during.p99 <= kTargetP99Ms &&
           result.recovered && result.recovery <= kTargetRecoverySeconds && result.growthMb <= kTargetGrowthMb;
}

void printNeverRead(const std::vector<NeverReadResult>& results, double seconds) {
    std::printf("\nclients that never read, on a network buffering as a real link (loopback at MTU 1500): from each "
                "address %d connections (64 where the attackers say x64) with a 1 KiB receive buffer, each sending %d "
                "requests for the credit page at once and again every second;\n",
                kNeverReadConnections, kNeverReadRequests);
    std::printf("a normal client on another address, one request per connection, %.1f s while they send, then %.1f s "
                "after they go quiet (connections left open)\n",
                seconds, kQuietSeconds);
    std::printf("target: p99 <= %.0f ms and no failure while they send; every request good again within %.0f s of "
                "their going quiet; memory growth <= %.0f MB\n\n",
                kTargetP99Ms, kTargetRecoverySeconds, kTargetGrowthMb);
    std::printf("%-18s %-22s | %6s %6s %9s %9s | %10s %9s | %-28s | %s\n", "server", "attackers", "done", "failed",
                "p50 ms", "p99 ms", "recovery s", "growth MB", "target", "attackers");
    for (const NeverReadResult& result : results) {
        if (!result.skipped.empty()) {
            std::printf("%-18s %-22s | %s\n", result.server.c_str(), result.what, result.skipped.c_str());
            continue;
        }
        const bool judged = result.server != "peer";
        char recovery[32];
        if (result.recovered) {
            std::snprintf(recovery, sizeof recovery, "%10.2f", result.recovery);
        } else {
            // Still failing when the normal client stopped: the recovery is longer than it waited.
            const std::string longer = "> " + std::to_string(static_cast<int>(kQuietSeconds));
            std::snprintf(recovery, sizeof recovery, "%10s", longer.c_str());
        }
        std::printf("%-18s %-22s | %6ld %6ld %s | %s %9.1f | %-28s | %s\n", result.server.c_str(), result.what,
                    result.during.done, result.during.failed, velloria::bench::latencyColumns(result.during).c_str(),
                    recovery, result.growthMb, verdict(judged, metNeverReadTarget(result)), result.attackers.c_str());
    }
    std::fflush(stdout);
}

void printHostileRow(const char* request, const char* server, const char* store, const Figures& figures,
                     bool judged) {
    std::printf("%-10s %-6s %-10s | %6ld %6ld %s | %s\n", request, server, store, figures.done, figures.failed,
                velloria::bench::latencyColumns(figures).c_str(), verdict(judged, metTarget(figures)));
    std::fflush(stdout);
}

void printHostileHeader(double seconds) {
    std::printf("\nhostile network: %d slow clients (one byte every %lld s, from %d addresses), %d header floods "
                "(%d fields each, from %d addresses);\n",
                kSlowClients, static_cast<long long>(kSlowInterval.count()), kSlowAddresses, kFloods, kFloodFields,
                kFloodAddresses);
    std::printf("a normal client on 127.0.0.1, one request per connection, %.1f s per server\n", seconds);
    std::printf("target: p99 <= %.0f ms and no failure\n\n", kTargetP99Ms);
    std::printf("%-10s %-6s %-10s | %6s %6s %9s %9s | %s\n", "request", "server", "database", "done", "failed",
                "p50 ms", "p99 ms", "target");
}

void printFloodHeader(double seconds) {
    std::printf("\none address floods: %d keep-alive connections from %s, each request sent as soon as the last "
                "is answered;\n",
                kFloodConnections, kFloodAddress);
    std::printf("a normal client on %s, one request per connection, %.1f s per flood; game server as deployed "
                "(%d connections per address)\n",
                kNormalAddress, seconds, velloria::ServerOptions().maxConnectionsPerClient);
    std::printf("target: p99 <= %.0f ms and no failure\n\n", kTargetP99Ms);
    std::printf("%-13s %-10s %-9s | %6s %6s %9s %9s | %-6s | %s\n", "flood", "database", "request", "done", "failed",
                "p50 ms", "p99 ms", "target", "the flood");
}

void printFloodRow(const char* flood, const char* store, const char* request, const Figures& figures,
                   const std::string& floodSummary) {
    std::printf("%-13s %-10s %-9s | %6ld %6ld %s | %-6s | %s\n", flood, store, request, figures.done, figures.failed,
                velloria::bench::latencyColumns(figures).c_str(), verdict(true, metTarget(figures)),
                floodSummary.c_str());
    std::fflush(stdout);
}

// ---- keep-alive clients at the descriptor limit ----

constexpr int kKeepAliveAddresses = 320;
constexpr int kKeepAliveEach = 64;  // the cap per address
constexpr auto kKeepAliveInterval = std::chrono::seconds(4);
using velloria::bench::kDescriptorLimit;
const char* const kBudgetLine = "new connections fill the connection budget of ";

struct KeepAliveResult {
    std::string server;  // "game SQLite", "peer"
    Figures normal;
    long budgetLines = -1;  // the game server's log lines saying its budget is full
    std::string attackers;
};

// Keep-alive clients from kKeepAliveAddresses addresses, kKeepAliveEach from
// each, asking for the clock every kKeepAliveInterval, more than the server's
// descriptors; the normal client's figures meanwhile. The clients run in
// processes of their own, each within its descriptor limit, so that their
// ends of the connections fit wherever the limit is the server's.
KeepAliveResult keepAliveAtTheLimit(const std::string& server, int port, const Endpoint& normal, double seconds) {
    KeepAliveResult result{server, {}, -1, ""};
    velloria::bench::AttackerProcesses clients("at-the-limit", port);
    const bool connected = clients.waitConnected();
    result.normal = normalClient(port, {normal}, seconds, kNormalAddress)[0];
    result.attackers = clients.stop() + (connected ? "" : ", not all connected");
    return result;
}

bool metKeepAliveTarget(const KeepAliveResult& result) {
    return metTarget(result.normal) && result.budgetLines > 0;
}

void printKeepAlive(const std::vector<KeepAliveResult>& results, double seconds) {
    std::printf("\nkeep-alive clients at the descriptor limit (%d for each server, in a process of its own): %d "
                "addresses x %d connections, each asking for the clock every %lld s, one made again at its next turn "
                "when the server ends it;\n",
                kDescriptorLimit, kKeepAliveAddresses, kKeepAliveEach,
                static_cast<long long>(kKeepAliveInterval.count()));
    std::printf("a normal client on %s, one request per connection, %.1f s\n", kNormalAddress, seconds);
    std::printf("target: p99 <= %.0f ms, no failure, and a log line saying the budget is full\n\n", kTargetP99Ms);
    std::printf("%-18s | %6s %6s %9s %9s | %9s | %-28s | %s\n", "server", "done", "failed", "p50 ms", "p99 ms",
                "log lines", "target", "attackers");
    const KeepAliveResult* peer = nullptr;
    for (const KeepAliveResult& result : results) {
        if (result.server == "peer") peer = &result;
    }
    for (const KeepAliveResult& result : results) {
        const bool judged = result.server != "peer";
        std::printf("%-18s | %6ld %6ld %s | %9s | %-28s | %s\n", result.server.c_str(), result.normal.done,
                    result.normal.failed, velloria::bench::latencyColumns(result.normal).c_str(),
                    judged ? std::to_string(result.budgetLines).c_str() : "-",
                    verdict(judged, metKeepAliveTarget(result)),
                    result.attackers.c_str());
    }
    for (const KeepAliveResult& result : results) {
        if (!peer || &result == peer) continue;
        if (peer->normal.done == 0) {
            std::printf("%s / peer: the peer answered none of the normal client's requests\n", result.server.c_str());
            continue;
        }
        if (result.normal.done == 0) {
            std::printf("%s / peer: done 0.00; it answered none of the normal client's requests\n",
                        result.server.c_str());
            continue;
        }
        std::printf("%s / peer: done %.2f, p99 %.3f\n", result.server.c_str(),
                    static_cast<double>(result.normal.done) / static_cast<double>(peer->normal.done),
                    result.normal.p99 / std::max(peer->normal.p99, 1e-9));
    }
    std::fflush(stdout);
}

// A ratio column `width` wide with `decimals`, or "-" when the peer's figure
// (or either latency) was not measured because that server answered nothing.
std::string ratioColumn(bool measured, double ours, double peer, int width, int decimals) {
    char text[32];
    if (measured) {
        std::snprintf(text, sizeof text, "%*.*f", width, decimals, ours / peer);
    } else {
        std::snprintf(text, sizeof text, "%*s", width, "-");
    }
    return text;
}

void printRow(const char* endpoint, const char* store, int clients, const Figures& ours, const Figures& peer) {
    const bool both = ours.done > 0 && peer.done > 0;
    std::printf("%-13s %-10s %5d | %9.0f %s %6ld | %9.0f %s | %s %s %s\n", endpoint, store, clients, ours.perSecond,
                velloria::bench::latencyColumns(ours, 8).c_str(), ours.failed, peer.perSecond,
                velloria::bench::latencyColumns(peer, 8).c_str(),
                ratioColumn(peer.done > 0, ours.perSecond, peer.perSecond, 6, 3).c_str(),
                ratioColumn(both, ours.p50, peer.p50, 7, 2).c_str(), ratioColumn(both, ours.p99, peer.p99, 7, 2).c_str());
    std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc > 1 && std::string(argv[1]) == "--attacker") return velloria::bench::attackerMain(argc - 2, argv + 2);
    double seconds = 3;
    double hostileSeconds = 20;
    double floodSeconds = 10;
    double neverReadSeconds = 10;
    double keepAliveSeconds = 10;
    velloria::bench::ManyNetworksOptions manyNetworks;
    velloria::bench::ManySitesOptions manySites;
    std::string server = velloria::test::serverProgram();
    std::string only;
    std::string postgres;
    const std::vector<std::string> options = {"--seconds",
                                              "--hostile-seconds",
                                              "--flood-seconds",
                                              "--never-read-seconds",
                                              "--keep-alive-seconds",
                                              "--many-networks-seconds",
                                              "--many-sites-seconds",
                                              "--many-sites-rounds",
                                              "--many-sites-addresses",
                                              "--only",
                                              "--server",
                                              "--baseline-server",
                                              "--postgres"};
    for (int i = 1; i < argc; i += 2) {
        std::string name = argv[i];
        if (std::find(options.begin(), options.end(), name) == options.end() || i + 1 == argc) {
            std::fprintf(stderr,
                         "server_load_benchmark: %s %s\n"
                         "usage: server_load_benchmark [--seconds N] [--hostile-seconds N] [--flood-seconds N]\n"
                         "  [--never-read-seconds N] [--keep-alive-seconds N] [--many-networks-seconds N]\n"
                         "  [--many-sites-seconds N] [--many-sites-rounds N] [--many-sites-addresses N,N...]\n"
                         "  [--only PART] [--server PATH] [--baseline-server PATH] [--postgres URI]\n",
                         name.c_str(), i + 1 == argc ? "takes a value" : "is not an option");
            return 2;
        }
        if (name == "--seconds") seconds = std::atof(argv[i + 1]);
        if (name == "--hostile-seconds") hostileSeconds = std::atof(argv[i + 1]);
        if (name == "--flood-seconds") floodSeconds = std::atof(argv[i + 1]);
        if (name == "--never-read-seconds") neverReadSeconds = std::atof(argv[i + 1]);
        if (name == "--keep-alive-seconds") keepAliveSeconds = std::atof(argv[i + 1]);
        if (name == "--many-networks-seconds") manyNetworks.seconds = std::atof(argv[i + 1]);
        if (name == "--server") server = argv[i + 1];
        if (name == "--many-sites-seconds") manySites.seconds = std::atof(argv[i + 1]);
        if (name == "--many-sites-rounds") manySites.rounds = std::atoi(argv[i + 1]);
        if (name == "--many-sites-addresses") {
            manySites.addresses.clear();
            std::stringstream list(argv[i + 1]);
            for (std::string count; std::getline(list, count, ',');) {
                manySites.addresses.push_back(std::atoi(count.c_str()));
            }
        }
        if (name == "--baseline-server") manyNetworks.baseline = manySites.baseline = argv[i + 1];
        if (name == "--only") only = argv[i + 1];
        if (name == "--postgres") postgres = argv[i + 1];
    }
    // The parts that will not run, each with why, for the closing lines.
    std::vector<std::pair<std::string, std::string>> notRun;
    const std::vector<std::string> manyNetworksParts = velloria::bench::manyNetworksParts();
    const bool ofManyNetworks =
        std::find(manyNetworksParts.begin(), manyNetworksParts.end(), only) != manyNetworksParts.end();
    if (!only.empty() && !ofManyNetworks && only != velloria::bench::kManySites) {
        std::string names;
        for (const std::string& part : manyNetworksParts) names += part + ", ";
        std::fprintf(stderr, "server_load_benchmark: --only takes one of %s%s\n", names.c_str(),
                     velloria::bench::kManySites);
        return 2;
    }
    // With --only, that part alone runs.
    auto leaveOut = [&](const std::string& part, double& partSeconds, bool named) {
        if (!only.empty() && !named) {
            if (partSeconds > 0) notRun.emplace_back(part, "--only " + only);
            partSeconds = 0;
        } else if (partSeconds <= 0) {
            notRun.emplace_back(part, "its seconds are 0");
        }
    };
    leaveOut("the endpoint figures", seconds, false);
    leaveOut("the hostile network", hostileSeconds, false);
    leaveOut("one address flooding", floodSeconds, false);
    leaveOut("clients that never read", neverReadSeconds, false);
    leaveOut("keep-alive clients at the descriptor limit", keepAliveSeconds, false);
    leaveOut("many networks together", manyNetworks.seconds, ofManyNetworks);
    if (ofManyNetworks && manyNetworks.seconds > 0) {
        manyNetworks.only = only;
        for (const std::string& part : manyNetworksParts) {
            if (part != only) notRun.emplace_back(part + " (many networks together)", "--only " + only);
        }
    }
    leaveOut("many sites at once", manySites.seconds, only == velloria::bench::kManySites);
    manyNetworks.server = server;
    manySites.program = server;
    // Both ends of 512 connections (and of the hostile clients, and of those
    // that never read), and the server's database files, in one process: as
    // root, the limit goes beyond the usual one where the system allows it.
    rlimit limit{};
    getrlimit(RLIMIT_NOFILE, &limit);
    const rlimit more{std::max<rlim_t>(limit.rlim_max, 1u << 16), std::max<rlim_t>(limit.rlim_max, 1u << 16)};
    if (setrlimit(RLIMIT_NOFILE, &more) != 0) {
        limit.rlim_cur = limit.rlim_max;
        setrlimit(RLIMIT_NOFILE, &limit);
    }
    getrlimit(RLIMIT_NOFILE, &limit);
    const size_t descriptors = limit.rlim_cur;

    const std::string cluster = "/tmp/velloria-bench-pg-" + std::to_string(getpid());
    if (postgres.empty()) {
        std::string start = std::string("bash ") + VELLORIA_CLUSTER_SCRIPT + " start " + cluster + " --durable";
        if (std::system(start.c_str()) != 0) {
            std::fprintf(stderr, "server_load_benchmark: no PostgreSQL cluster; give --postgres URI\n");
            return 2;
        }
        postgres = "postgresql:///postgres?host=" + cluster + "&user=postgres";
    }
    std::filesystem::path folder = std::filesystem::temp_directory_path() / ("velloria-bench-" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);

    if (seconds > 0) {
        std::printf("game server load, %.1f s per figure, %u hardware threads, server workers %d\n", seconds,
                    std::thread::hardware_concurrency(), velloria::ServerOptions().threads);
        std::printf("peer: bare cpp-httplib server answering a constant, same settings, same client\n");
        std::printf("ratio: game server / peer (req/s: higher is better; latency: lower is better)\n\n");
        std::printf("%-13s %-10s %5s | %9s %8s %8s %6s | %9s %8s %8s | %6s %7s %7s\n", "endpoint", "database",
                    "conns", "req/s", "p50 ms", "p99 ms", "failed", "peer req/s", "p50 ms", "p99 ms", "req/s", "p50",
                    "p99");
    }

    int failedAt512 = 0;
    bool hostileMissed = false;
    bool floodMissed = false;
    bool neverReadMissed = false;
    // The game server's rows of clients that never read that were measured,
    // and why one could not be.
    size_t neverReadMeasured = 0;
    std::string neverReadNotRun;
    bool keepAliveMissed = false;
    std::vector<NeverReadResult> neverReadResults;
    std::vector<KeepAliveResult> keepAliveResults;
    std::string noPrivateNetwork;
    std::vector<std::string> ipv6;
    for (const NeverReadAttack& attack : kNeverReadAttacks) {
        for (const std::string& from : attack.from) {
            if (from.find(':') != std::string::npos) ipv6.push_back(from);
        }
        if (std::string(attack.normal).find(':') != std::string::npos) ipv6.push_back(attack.normal);
    }
    if (seconds > 0 || hostileSeconds > 0 || floodSeconds > 0 || neverReadSeconds > 0 || keepAliveSeconds > 0) {
        ConstantServer peerServer;

        struct Store {
            const char* name;
            std::string address;
        };
        struct HostileResult {
            const char* store;
            std::vector<Figures> figures;  // clock, gift check
            std::string hostiles;
        };
        std::vector<HostileResult> hostileResults;
        struct FloodResult {
            const char* flood;
            const char* store;
            std::vector<Figures> figures;  // clock, gift check
            std::string flooding;
        };
        std::vector<FloodResult> floodResults;
        const Store stores[] = {{"SQLite", (folder / "server.db").string()}, {"PostgreSQL", postgres}};
        long run = 1;
        for (const Store& store : stores) {
            std::unique_ptr<velloria::Database> database = velloria::openDatabase(store.address);
            std::vector<int64_t> users = velloria::bench::prepareUsers(*database, run);
            const int64_t firstGift = database->oldestPendingGift(users.front())->number;
            auto owner = [run, &users](size_t k) { return velloria::bench::giftCheckOf(users, run, k); };
            if (seconds > 0) {
                // Every load client comes from 127.0.0.1: no cap per address here.
                velloria::ServerOptions options;
                options.maxConnectionsPerClient = 0;
                velloria::Server server(*database, options);
                if (!server.start()) return 2;

                std::atomic<long> receipt{0};
                const long receipts = static_cast<long>(users.size()) * kGiftsPerUser;
                const Endpoint endpoints[] = {
                    {"create_user", true, "/api/create_user.php",
                     [run](long n) { return "uuid=" + uuidFor(run, n); }},
                    {"getowabi", true, "/api/getowabi.php",
                     [&](long n) { return owner(static_cast<size_t>(n) % users.size()); }},
                    {"retowabi", true, "/api/retowabi.php",
                     [&](long) {
                         long k = receipt++ % receipts;
                         size_t user = static_cast<size_t>(k) % users.size();
                         int64_t gift = firstGift + k / static_cast<long>(users.size());
                         return owner(user) + "&ono=" + std::to_string(gift);
                     }},
                    {"gettime", false, "/api/gettime.php", nullptr},
                    {"support", false, "/support/support.php?lang=ja", nullptr},
                };
                for (const Endpoint& endpoint : endpoints) {
                    Endpoint constant = endpoint;
                    constant.path = "/constant";
                    for (int clients : kConcurrency) {
                        Figures peer = load(peerServer.port(), constant, clients, seconds);
                        Figures ours = load(server.port(), endpoint, clients, seconds);
                        printRow(endpoint.name, store.name, clients, ours, peer);
                        if (clients == 512) failedAt512 += static_cast<int>(ours.failed);
                    }
                }
                server.stop();
            }
            if (hostileSeconds > 0) {
                // The game server as deployed, with its default limits.
                velloria::Server server(*database);
                if (!server.start()) return 2;
                const std::vector<Endpoint> normal = {
                    {"gettime", false, "/api/gettime.php", nullptr},
                    {"getowabi", true, "/api/getowabi.php",
                     [&](long n) { return owner(static_cast<size_t>(n) % users.size()); }},
                };
                HostileResult result{store.name, {}, ""};
                {
                    Hostiles hostiles(server.port());
                    hostiles.waitConnected();
                    result.figures = normalClient(server.port(), normal, hostileSeconds);
                    result.hostiles = hostiles.summary();
                }
                hostileResults.push_back(result);
                server.stop();
            }
            if (floodSeconds > 0) {
                const std::vector<Endpoint> normal = {
                    {"gettime", false, "/api/gettime.php", nullptr},
                    {"getowabi", true, "/api/getowabi.php",
                     [&](long n) { return owner(static_cast<size_t>(n) % users.size()); }},
                };
                const Endpoint floods[] = {
                    {"registration", true, "/api/create_user.php",
                     [run](long n) { return "uuid=" + uuidFor(run, 500000000 + n); }},
                    {"wrong receipt", true, "/api/retowabi.php",
                     [&](long n) {
                         size_t k = static_cast<size_t>(n) % users.size();
                         return "uno=" + std::to_string(users[k]) + "&ono=" + std::to_string(firstGift) +
                                "&uuid=" + uuidFor(run, 800000000 + static_cast<long>(k));
                     }},
                    {"gift check", true, "/api/getowabi.php",
                     [&](long n) { return owner(static_cast<size_t>(n) % users.size()); }},
                };
                for (const Endpoint& kind : floods) {
                    // The game server as deployed, with its default limits.
                    velloria::Server server(*database);
                    if (!server.start()) return 2;
                    FloodResult result{kind.name, store.name, {}, ""};
                    {
                        Flood flood(server.port(), kind);
                        result.figures = normalClient(server.port(), normal, floodSeconds, kNormalAddress);
                        flood.stop();
                        result.flooding = flood.summary();
                    }
                    floodResults.push_back(result);
                    server.stop();
                }
            }
            if (neverReadSeconds > 0 && noPrivateNetwork.empty()) {
                const Endpoint clock = {"gettime", false, "/api/gettime.php", nullptr};
                noPrivateNetwork = velloria::test::inPrivateNetwork(ipv6, [&] {
                    for (const NeverReadAttack& attack : kNeverReadAttacks) {
                        // The game server as deployed, with its default limits.
                        velloria::ServerOptions options;
                        options.host = attack.listen;
                        velloria::Server server(*database, options);
                        if (!server.start()) continue;
                        neverReadResults.push_back(neverRead(std::string("game ") + store.name, server.port(), attack,
                                                             clock, neverReadSeconds, descriptors));
                        server.stop();
                    }
                });
            }
            if (keepAliveSeconds > 0) {
                // The server program as deployed, in a process of its own at the usual descriptor limit.
                velloria::test::Program program(server, {"serve", "--database", store.address, "--port", "0"},
                                                kDescriptorLimit);
                const std::string line = program.readLine();
                const velloria::test::Listening listening = velloria::test::listeningOn(line);
                if (listening.port == 0 || listening.host != "127.0.0.1") {
                    std::fprintf(stderr, "server_load_benchmark: velloria-server did not start: %s\n", line.c_str());
                    return 2;
                }
                const Endpoint clock = {"gettime", false, "/api/gettime.php", nullptr};
                KeepAliveResult result =
                    keepAliveAtTheLimit(std::string("game ") + store.name, listening.port, clock, keepAliveSeconds);
                program.signalAndWait(SIGTERM);
                result.budgetLines = 0;
                for (size_t found = program.err().find(kBudgetLine); found != std::string::npos;
                     found = program.err().find(kBudgetLine, found + 1)) {
                    ++result.budgetLines;
                }
                keepAliveResults.push_back(result);
            }
            ++run;
        }
        if (keepAliveSeconds > 0) {
            // The bare library at the same limit, for comparison.
            PeerProcess peer(kDescriptorLimit);
            const Endpoint constant = {"constant", false, "/constant", nullptr};
            keepAliveResults.push_back(keepAliveAtTheLimit("peer", peer.port(), constant, keepAliveSeconds));
        }

        if (hostileSeconds > 0) {
            printHostileHeader(hostileSeconds);
            for (const HostileResult& result : hostileResults) {
                printHostileRow("gettime", "game", result.store, result.figures[0], true);
                printHostileRow("getowabi", "game", result.store, result.figures[1], true);
                hostileMissed = hostileMissed || !metTarget(result.figures[0]) || !metTarget(result.figures[1]);
            }
            // The bare library under the same load, for comparison.
            const std::vector<Endpoint> constant = {
                {"gettime", false, "/constant", nullptr},
                {"getowabi", true, "/constant", [](long) { return std::string("uno=1"); }},
            };
            std::vector<Figures> peer;
            std::string peerHostiles;
            {
                Hostiles hostiles(peerServer.port());
                hostiles.waitConnected();
                peer = normalClient(peerServer.port(), constant, hostileSeconds);
                peerHostiles = hostiles.summary();
            }
            printHostileRow("constant", "peer", "-", peer[0], false);
            printHostileRow("constant", "peer", "-", peer[1], false);
            std::printf("\nhostile clients seen by each server:\n");
            for (const HostileResult& result : hostileResults) {
                std::printf("  game %-10s %s\n", result.store, result.hostiles.c_str());
            }
            std::printf("  peer %-10s %s\n", "-", peerHostiles.c_str());
        }
        if (neverReadSeconds > 0 && noPrivateNetwork.empty()) {
            // The bare library under the same attacks, for comparison.
            const Endpoint constant = {"constant", false, "/constant", nullptr};
            velloria::test::inPrivateNetwork(ipv6, [&] {
                for (const NeverReadAttack& attack : kNeverReadAttacks) {
                    ConstantServer peer(attack.listen);
                    neverReadResults.push_back(
                        neverRead("peer", peer.port(), attack, constant, neverReadSeconds, descriptors));
                }
            });
        }
        if (floodSeconds > 0) {
            printFloodHeader(floodSeconds);
            for (const FloodResult& result : floodResults) {
                printFloodRow(result.flood, result.store, "gettime", result.figures[0], result.flooding);
                printFloodRow(result.flood, result.store, "getowabi", result.figures[1], result.flooding);
                floodMissed = floodMissed || !metTarget(result.figures[0]) || !metTarget(result.figures[1]);
            }
        }
        if (neverReadSeconds > 0 && noPrivateNetwork.empty()) {
            printNeverRead(neverReadResults, neverReadSeconds);
            for (const NeverReadResult& result : neverReadResults) {
                if (result.server == "peer") continue;
                if (!result.skipped.empty()) {
                    neverReadNotRun = result.what + std::string(": ") + result.skipped;
                    continue;
                }
                ++neverReadMeasured;
                neverReadMissed = neverReadMissed || !metNeverReadTarget(result);
            }
        }
        if (keepAliveSeconds > 0) {
            printKeepAlive(keepAliveResults, keepAliveSeconds);
            for (const KeepAliveResult& result : keepAliveResults) {
                if (result.server != "peer") keepAliveMissed = keepAliveMissed || !metKeepAliveTarget(result);
            }
        }
    }
    std::vector<velloria::bench::ManyNetworksVerdict> manyNetworksVerdicts;
    std::string noManyNetworks;
    if (manyNetworks.seconds > 0) {
        manyNetworks.sqlite = (folder / "networks.db").string();
        manyNetworks.postgres = postgres;
        manyNetworksVerdicts = velloria::bench::runManyNetworks(manyNetworks, &noManyNetworks);
    }
    velloria::bench::ManySitesOutcome manySitesOutcome;
    if (manySites.seconds > 0) {
        manySites.folder = folder.string();
        manySites.postgres = postgres;
        manySitesOutcome = velloria::bench::runManySites(manySites);
    }
    std::filesystem::remove_all(folder);
    if (postgres.find(cluster) != std::string::npos) {
        std::string stop = std::string("bash ") + VELLORIA_CLUSTER_SCRIPT + " stop " + cluster;
        std::system(stop.c_str());
    }
    int status = 0;
    if (seconds > 0 && failedAt512 > 0) {
        std::printf("FAILED: %d requests failed at 512 connections\n", failedAt512);
        status = 1;
    } else if (seconds > 0) {
        std::printf("no request failed at 512 connections\n");
    }
    if (hostileSeconds > 0) {
        std::printf(hostileMissed ? "FAILED: the hostile-network target was missed\n"
                                  : "the hostile-network target was met on both databases\n");
        if (hostileMissed) status = 1;
    }
    if (floodSeconds > 0) {
        std::printf(floodMissed ? "FAILED: the flood target was missed\n"
                                : "the flood target was met for every flood on both databases\n");
        if (floodMissed) status = 1;
    }
    if (neverReadSeconds > 0 && !noPrivateNetwork.empty()) {
        std::printf("clients that never read: not measured, no private network (%s)\n", noPrivateNetwork.c_str());
    } else if (neverReadSeconds > 0 && neverReadMeasured == 0) {
        std::printf("clients that never read: not measured (%s)\n",
                    neverReadNotRun.empty() ? "the game server did not start" : neverReadNotRun.c_str());
    } else if (neverReadSeconds > 0) {
        // Each attack on the game server on both databases, unless one could not run here.
        const size_t rows = 2 * std::size(kNeverReadAttacks);
        if (neverReadMissed) {
            std::printf("FAILED: the target for clients that never read was missed\n");
            status = 1;
        } else if (neverReadMeasured == rows) {
            std::printf("the target for clients that never read was met on both databases\n");
        } else {
            std::printf("the target for clients that never read was met in the %zu of %zu game server rows "
                        "that ran; the others did not run (%s)\n",
                        neverReadMeasured, rows,
                        neverReadNotRun.empty() ? "the game server did not start" : neverReadNotRun.c_str());
        }
    }
    if (keepAliveSeconds > 0) {
        std::printf(keepAliveMissed ? "FAILED: the target for keep-alive clients at the descriptor limit was missed\n"
                                    : "the target for keep-alive clients at the descriptor limit was met on both "
                                      "databases\n");
        if (keepAliveMissed) status = 1;
    }
    if (manyNetworks.seconds > 0 && !noManyNetworks.empty()) {
        std::printf("many networks together: not measured, no private network (%s)\n", noManyNetworks.c_str());
    } else if (manyNetworks.seconds > 0 && manyNetworksVerdicts.empty()) {
        std::printf("many networks together: not measured\n");
    }
    for (const velloria::bench::ManyNetworksVerdict& verdict : manyNetworksVerdicts) {
        std::printf("%s\n", verdict.line.c_str());
        if (!verdict.met) status = 1;
    }
    if (manySites.seconds > 0) {
        std::printf("%s\n", manySitesOutcome.line.c_str());
        if (manySitesOutcome.failed) status = 1;
    }
    // What did not run, by why.
    std::vector<std::string> reasons;
    for (const auto& [part, why] : notRun) {
        if (std::find(reasons.begin(), reasons.end(), why) == reasons.end()) reasons.push_back(why);
    }
    for (const std::string& why : reasons) {
        std::string parts;
        for (const auto& [part, partWhy] : notRun) {
            if (partWhy == why) parts += (parts.empty() ? "" : ", ") + part;
        }
        std::printf("not run (%s): %s\n", why.c_str(), parts.c_str());
    }
    return status;
}
