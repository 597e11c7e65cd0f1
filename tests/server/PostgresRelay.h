#pragma once

// A relay in front of the test cluster, for tests of a database host that
// goes silent or takes what the server sends otherwise.
#include "server/ServerFixture.h"

#include <sys/eventfd.h>
#include <sys/un.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace velloria::test {

// A TCP relay on 127.0.0.1 in front of the test cluster's Unix socket, which
// can go silent: it then takes new connections and never answers them, and
// passes nothing on for those it has (as a database host that froze, or a
// proxy whose database went away, while the system still acknowledges what
// is sent), until it is woken again. It may silence only the connections it
// holds, for good, while newcomers go through (a proxy that keeps sessions
// whose database went silent, or a host lost whose address then reaches the
// database again), or hold back what the cluster sends on them for a while.
// It may also change what clients send on its way (rewrite), as a database
// that takes it otherwise would; tell clients other backend numbers than the
// cluster's (as a database whose backends have other numbers would); hold
// cancel requests back for a while (as a slow network would); take cancel
// requests and never answer them (as a host or proxy that stays silent); or
// close them unread (as a balancer that sends them where no backend has
// their key).
class SilentRelay {
  public:
    using Clock = std::chrono::steady_clock;

    explicit SilentRelay(std::string socketPath) : _socketPath(std::move(socketPath)) {
        _listen = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof at;
        if (bind(_listen, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 || listen(_listen, 128) != 0 ||
            getsockname(_listen, reinterpret_cast<sockaddr*>(&at), &size) != 0) {
            return;
        }
        _port = ntohs(at.sin_port);
        _wake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        _thread = std::thread([this] { run(); });
    }
    ~SilentRelay() {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _ending = true;
        }
        poke();
        if (_thread.joinable()) _thread.join();
        for (const Pair& pair : _pairs) {
            if (pair.client >= 0) close(pair.client);
            if (pair.cluster >= 0) close(pair.cluster);
        }
        if (_listen >= 0) close(_listen);
        if (_wake >= 0) close(_wake);
    }
    SilentRelay(const SilentRelay&) = delete;
    SilentRelay& operator=(const SilentRelay&) = delete;

    int port() const { return _port; }
    // The clients' connections it has passed on or holds now.
    size_t connections() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _count;
    }
    // The cluster's numbers of the backends whose clients' connections it
    // holds now (those whose start it passed on).
    std::set<int> backends() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _backends;
    }
    // The backend numbers of the cancel requests clients sent, in turn
    // (before telling them apart).
    std::vector<int> cancelRequests() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _cancels;
    }
    // Of those, the ones it has passed on to the cluster.
    std::vector<int> cancelsPassed() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _passed;
    }
    // The cancel requests it holds for good now (their clients still wait),
    // and the most it held at once.
    size_t cancelsHeld() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _cancelsHeld;
    }
    size_t mostCancelsHeld() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _mostCancelsHeld;
    }
    // The next `count` cancel requests are taken and held for good: never
    // passed on, never answered, never closed while the relay lives.
    void holdCancels(size_t count) {
        std::lock_guard<std::mutex> lock(_mutex);
        _cancelsToHold = count;
    }
    // From now on, each cancel request is read and closed at once, passed on
    // to nobody (unless held).
    void closeCancelsUnread() {
        std::lock_guard<std::mutex> lock(_mutex);
        _closeCancels = true;
    }
    // From now on, `from` in what a client sends reaches the database as
    // `to`, of the same length (each message goes in one piece on loopback).
    void rewrite(std::string from, std::string to) {
        std::lock_guard<std::mutex> lock(_mutex);
        if (from.size() == to.size()) _rewrites.emplace_back(std::move(from), std::move(to));
    }
    // From now on, the sessions' own bound on their statements
    // (statement_timeout, which the server sets to the request's deadline)
    // reaches the database as none: a statement the server gives up at its
    // deadline is still running when its cancel comes, however fast the
    // database's own bound would have ended it.
    void unboundStatements() {
        const std::string bound = std::to_string(std::chrono::milliseconds(kDatabaseWait).count());
        rewrite("statement_timeout = " + bound, "statement_timeout = " + std::string(bound.size(), '0'));
    }
    // From now on, the clients of new connections are told these backend
    // numbers, in turn, where the cluster gives its own.
    void tellBackendsAs(std::vector<int> numbers) {
        std::lock_guard<std::mutex> lock(_mutex);
        _aliases = std::move(numbers);
        _nextAlias = 0;
    }
    // From now on, a cancel request reaches the cluster `delay` after it came.
    void delayCancels(std::chrono::milliseconds delay) {
        std::lock_guard<std::mutex> lock(_mutex);
        _cancelDelay = delay;
    }
    void goSilent() { setSilent(true); }
    void answerAgain() { setSilent(false); }
    bool silent() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _silent;
    }
    // The connections it holds now go silent for good (their clients' data
    // is still acknowledged, and nothing passes either way); new ones go
    // through.
    void silenceHeld() { order(Order::SilenceHeld); }
    // What the cluster sends on the connections it holds now is held back
    // until passAnswers(); new ones go through.
    void holdAnswers() { order(Order::HoldAnswers); }
    void passAnswers() { order(Order::PassAnswers); }

  private:
    // What a client sends first: the request of a cancel, a start, or one of
    // the requests the cluster answers with one byte (encryption).
    static constexpr uint32_t kCancelRequest = 80877102;
    static constexpr uint32_t kStartup = 196608;

    // What the relay's thread does to the connections it holds.
    enum class Order { None, SilenceHeld, HoldAnswers, PassAnswers };

    struct Pair {
        int client = -1;
        // -1 until made.
        int cluster = -1;
        bool muted = false;
        bool answersHeld = false;
        // Until the client's start (or cancel request) has gone by: what of
        // it came, and how many one-byte answers the cluster owes.
        bool clientStarted = false;
        std::string fromClient;
        int oneByteAnswers = 0;
        // Until the cluster's answer to the start has gone by (ReadyForQuery):
        // what came of it and was not passed on yet.
        bool clusterStarted = false;
        std::string fromCluster;
        int backend = 0;
        // A cancel request's, held back until then.
        bool cancel = false;
        Clock::time_point passAt;
        std::string held;
        bool clientGone = false;
        // A cancel request's that is held for good, or closed unread.
        int cancelOf = 0;
        bool heldForGood = false;
        bool closeUnread = false;
    };

    static uint32_t number(const char* bytes) {
        uint32_t value = 0;
        std::memcpy(&value, bytes, 4);
        return ntohl(value);
    }

    // Gives the relay's thread an order, which it has carried out when this returns.
    void order(Order order) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _order = order;
        }
        poke();
        for (;;) {
            {
                std::lock_guard<std::mutex> lock(_mutex);
                if (_order == Order::None) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    void setSilent(bool silent) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            _silent = silent;
        }
        poke();
    }
    void poke() {
        uint64_t one = 1;
        ssize_t ignored = write(_wake, &one, sizeof one);
        (void)ignored;
    }

    // The cluster's end of a new connection; -1 when it cannot be had.
    int toCluster() const {
        sockaddr_un at{};
        at.sun_family = AF_UNIX;
        std::snprintf(at.sun_path, sizeof at.sun_path, "%s", _socketPath.c_str());
        const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0) {
            close(fd);
            return -1;
        }
        return fd;
    }

    // Under _mutex: what the counts say, from the pairs.
    void recount() {
        _count = _pairs.size();
        _backends.clear();
        _cancelsHeld = 0;
        for (const Pair& pair : _pairs) {
            if (pair.backend != 0 && !pair.clientGone) _backends.insert(pair.backend);
            _cancelsHeld += pair.heldForGood;
        }
        _mostCancelsHeld = std::max(_mostCancelsHeld, _cancelsHeld);
    }

    // Ends the pair at `index`.
    void drop(size_t index) {
        Pair& pair = _pairs[index];
        if (pair.client >= 0) close(pair.client);
        if (pair.cluster >= 0) close(pair.cluster);
        _pairs.erase(_pairs.begin() + static_cast<std::ptrdiff_t>(index));
        std::lock_guard<std::mutex> lock(_mutex);
        recount();
    }

    // What came from the client of `pair`: the bytes to pass on to the
    // cluster now (a cancel request's are held back).
    std::string fromClient(Pair& pair, std::string bytes) {
        rewritten(bytes);
        if (pair.clientStarted) return bytes;
        pair.fromClient += bytes;
        std::string passed;
        while (!pair.clientStarted && pair.fromClient.size() >= 8) {
            const uint32_t length = number(pair.fromClient.data());
            const uint32_t code = number(pair.fromClient.data() + 4);
            if (length < 8 || pair.fromClient.size() < length) break;
            if (code == kCancelRequest && length >= 12) {
                std::lock_guard<std::mutex> lock(_mutex);
                pair.cancelOf = static_cast<int>(number(pair.fromClient.data() + 8));
                _cancels.push_back(pair.cancelOf);
                pair.cancel = true;
                pair.passAt = Clock::now() + _cancelDelay;
                pair.clientStarted = true;
                if (_cancelsToHold > 0) {
                    --_cancelsToHold;
                    pair.heldForGood = true;
                } else {
                    pair.closeUnread = _closeCancels;
                }
                recount();
            } else if (code == kStartup || code >> 16 == 3) {
                pair.clientStarted = true;
            } else {
                // SSL or GSS encryption asked, to which the cluster answers
                // one byte ('N': not here).
                ++pair.oneByteAnswers;
            }
            passed += pair.fromClient.substr(0, length);
            pair.fromClient.erase(0, length);
        }
        if (pair.clientStarted) {
            passed += pair.fromClient;
            pair.fromClient.clear();
        }
        if (pair.cancel) {
            pair.held += passed;
            return "";
        }
        return passed;
    }

    // What came from the cluster of `pair`: the bytes to pass on to the client
    // now. Its backend number is noted, and told otherwise when asked.
    std::string fromCluster(Pair& pair, std::string bytes) {
        if (pair.clusterStarted) return bytes;
        pair.fromCluster += bytes;
        std::string passed;
        while (pair.oneByteAnswers > 0 && !pair.fromCluster.empty()) {
            passed += pair.fromCluster[0];
            pair.fromCluster.erase(0, 1);
            --pair.oneByteAnswers;
        }
        while (!pair.clusterStarted && pair.oneByteAnswers == 0 && pair.fromCluster.size() >= 5) {
            const char type = pair.fromCluster[0];
            const uint32_t length = number(pair.fromCluster.data() + 1);
            if (pair.fromCluster.size() < 1 + length) break;
            std::string message = pair.fromCluster.substr(0, 1 + length);
            pair.fromCluster.erase(0, 1 + length);
            if (type == 'K' && length >= 12) {
                pair.backend = static_cast<int>(number(message.data() + 5));
                std::lock_guard<std::mutex> lock(_mutex);
                if (_nextAlias < _aliases.size()) {
                    const uint32_t told = htonl(static_cast<uint32_t>(_aliases[_nextAlias++]));
                    std::memcpy(&message[5], &told, 4);
                }
                recount();
            }
            // The start is over (or failed).
            if (type == 'Z' || type == 'E') pair.clusterStarted = true;
            passed += message;
        }
        if (pair.clusterStarted) {
            passed += pair.fromCluster;
            pair.fromCluster.clear();
        }
        return passed;
    }

    void run() {
        for (;;) {
            bool silent = false;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                if (_ending) return;
                silent = _silent;
                for (Pair& pair : _pairs) {
                    if (_order == Order::SilenceHeld) pair.muted = true;
                    if (_order == Order::HoldAnswers) pair.answersHeld = true;
                    if (_order == Order::PassAnswers) pair.answersHeld = false;
                }
                _order = Order::None;
            }
            // Cancel requests whose time has come reach the cluster.
            const Clock::time_point now = Clock::now();
            int timeout = -1;
            for (size_t k = 0; k < _pairs.size();) {
                Pair& pair = _pairs[k];
                if (pair.closeUnread) {
                    drop(k);
                    continue;
                }
                if (pair.heldForGood) {
                    // The cluster, which would give up on a start that never
                    // comes, is not told of it.
                    if (pair.cluster >= 0) close(pair.cluster);
                    pair.cluster = -1;
                    ++k;
                    continue;
                }
                if (!pair.held.empty() && pair.cluster >= 0 && now >= pair.passAt) {
                    const ssize_t sent = send(pair.cluster, pair.held.data(), pair.held.size(), MSG_NOSIGNAL);
                    if (sent == static_cast<ssize_t>(pair.held.size())) {
                        pair.held.clear();
                        pair.passAt = now;
                        std::lock_guard<std::mutex> lock(_mutex);
                        if (pair.cancel) _passed.push_back(pair.cancelOf);
                    } else {
                        drop(k);
                        continue;
                    }
                }
                if (!pair.held.empty()) {
                    const auto left = std::chrono::ceil<std::chrono::milliseconds>(pair.passAt - now).count();
                    timeout = timeout < 0 ? static_cast<int>(left) : std::min(timeout, static_cast<int>(left));
                }
                ++k;
            }
            std::vector<pollfd> watched{{_wake, POLLIN, 0}, {_listen, POLLIN, 0}};
            for (Pair& pair : _pairs) {
                if (pair.muted) {
                    // Only whether its client goes.
                    if (!pair.clientGone) watched.push_back({pair.client, POLLRDHUP, 0});
                    continue;
                }
                if (silent) continue;
                if (pair.cluster < 0 && !pair.heldForGood) pair.cluster = toCluster();
                if (!pair.clientGone) watched.push_back({pair.client, POLLIN, 0});
                if (pair.cluster >= 0 && !pair.answersHeld) watched.push_back({pair.cluster, POLLIN, 0});
            }
            if (poll(watched.data(), watched.size(), timeout) < 0) continue;
            if (watched[0].revents) {
                uint64_t value = 0;
                ssize_t ignored = read(_wake, &value, sizeof value);
                (void)ignored;
            }
            if (watched[1].revents) {
                const int client = accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
                // While silent, a newcomer gets no further than the system's
                // handshake: its cluster end is made once the relay answers.
                if (client >= 0) {
                    Pair pair;
                    pair.client = client;
                    pair.cluster = silent ? -1 : toCluster();
                    _pairs.push_back(std::move(pair));
                }
                std::lock_guard<std::mutex> lock(_mutex);
                recount();
            }
            for (size_t k = 2; k < watched.size(); ++k) {
                if (!watched[k].revents) continue;
                const int from = watched[k].fd;
                size_t index = 0;
                while (index < _pairs.size() && _pairs[index].client != from && _pairs[index].cluster != from) ++index;
                if (index == _pairs.size()) continue;
                Pair& pair = _pairs[index];
                if (pair.muted) {
                    drop(index);
                    continue;
                }
                const bool fromTheClient = pair.client == from;
                char buffer[16384];
                const ssize_t got = recv(from, buffer, sizeof buffer, 0);
                if (got <= 0 && pair.heldForGood) {
                    drop(index);
                    continue;
                }
                if (got <= 0 && fromTheClient && !pair.held.empty()) {
                    // A cancel request held back still reaches the cluster.
                    pair.clientGone = true;
                    std::lock_guard<std::mutex> lock(_mutex);
                    recount();
                    continue;
                }
                if (got <= 0) {
                    drop(index);
                    continue;
                }
                const std::string bytes(buffer, static_cast<size_t>(got));
                const std::string passed = fromTheClient ? fromClient(pair, bytes) : fromCluster(pair, bytes);
                const int to = fromTheClient ? pair.cluster : pair.client;
                if (passed.empty()) continue;
                if (!fromTheClient && pair.clientGone) continue;
                if (to < 0 || send(to, passed.data(), passed.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(passed.size())) {
                    drop(index);
                }
            }
        }
    }

    void rewritten(std::string& bytes) {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const auto& [from, to] : _rewrites) {
            for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + to.size())) {
                bytes.replace(at, to.size(), to);
            }
        }
    }

    const std::string _socketPath;
    int _listen = -1;
    int _wake = -1;
    int _port = 0;
    std::thread _thread;
    std::mutex _mutex;
    bool _silent = false;
    Order _order = Order::None;
    bool _ending = false;
    size_t _count = 0;
    std::set<int> _backends;
    std::vector<int> _cancels;
    std::vector<int> _passed;
    size_t _cancelsHeld = 0;
    size_t _mostCancelsHeld = 0;
    size_t _cancelsToHold = 0;
    bool _closeCancels = false;
    std::vector<int> _aliases;
    size_t _nextAlias = 0;
    std::chrono::milliseconds _cancelDelay{0};
    std::vector<std::pair<std::string, std::string>> _rewrites;
    // Touched by the relay's thread alone.
    std::vector<Pair> _pairs;
};

// The test cluster's folder, from its address's host=.
inline std::string clusterFolder() {
    const std::string address = postgresAddress();
    const size_t at = address.find("host=");
    if (at == std::string::npos) return "";
    return address.substr(at + 5, address.find('&', at) - at - 5);
}

// The test cluster's socket.
inline std::string clusterSocket() {
    return clusterFolder() + "/.s.PGSQL.5432";
}

// An address of the test cluster (a Store's, say) that goes through the relay.
inline std::string throughRelay(std::string address, const SilentRelay& relay) {
    const std::string host = "host=" + clusterFolder();
    const size_t at = address.find(host);
    if (at != std::string::npos) {
        address.replace(at, host.size(), "host=127.0.0.1&port=" + std::to_string(relay.port()));
    }
    return address;
}

}  // namespace velloria::test
