#pragma once

// What the server's tests and its load benchmark both use to play clients:
// connections from an address of their choosing, and this process's memory.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/epoll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <queue>
#include <string>
#include <thread>
#include <vector>

namespace velloria::test {

// The socket address of the numeric address `host` (IPv4 or IPv6) and `port`;
// its size, 0 when `host` is neither.
inline socklen_t socketAddress(const char* host, int port, sockaddr_storage* address) {
    *address = {};
    auto* ipv4 = reinterpret_cast<sockaddr_in*>(address);
    auto* ipv6 = reinterpret_cast<sockaddr_in6*>(address);
    if (inet_pton(AF_INET, host, &ipv4->sin_addr) == 1) {
        ipv4->sin_family = AF_INET;
        ipv4->sin_port = htons(static_cast<uint16_t>(port));
        return sizeof(sockaddr_in);
    }
    if (inet_pton(AF_INET6, host, &ipv6->sin6_addr) == 1) {
        ipv6->sin6_family = AF_INET6;
        ipv6->sin6_port = htons(static_cast<uint16_t>(port));
        return sizeof(sockaddr_in6);
    }
    return 0;
}

// A TCP connection to the server, made from the address `from`: one of
// 127.0.0.0/8 to the server on 127.0.0.1, or an IPv6 address of this machine
// to the server on ::1, so that a test can play several clients; -1 when it
// cannot connect. A `receiveBuffer` above 0 sets the size of the client's
// receive buffer (the system keeps a small minimum); `timeoutSeconds` above 0
// bounds the connect and each send and receive on the socket.
inline int connectFrom(int port, const char* from = "127.0.0.1", int receiveBuffer = 0, int timeoutSeconds = 0) {
    sockaddr_storage local{};
    sockaddr_storage server{};
    const socklen_t size = socketAddress(from, 0, &local);
    if (size == 0) return -1;
    socketAddress(local.ss_family == AF_INET ? "127.0.0.1" : "::1", port, &server);
    int fd = socket(local.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (receiveBuffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receiveBuffer, sizeof receiveBuffer);
    if (timeoutSeconds > 0) {
        timeval limit{timeoutSeconds, 0};
        setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
        setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&local), size) != 0 ||
        connect(fd, reinterpret_cast<sockaddr*>(&server), size) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Addresses that differ in one number: `format` (e.g. "127.0.1.%d") with 1 to `count`.
inline std::vector<std::string> numbered(const char* format, int count) {
    std::vector<std::string> addresses;
    for (int i = 1; i <= count; ++i) {
        char text[64];
        std::snprintf(text, sizeof text, format, i);
        addresses.emplace_back(text);
    }
    return addresses;
}

// Keep-alive clients as a browser or a game keeps them: `each` connections from
// every address of `from` to the server on `host`, each asking for the clock
// every `interval` and reading the reply, on one thread of their own. A
// connection the server closes is made again at its next turn. They run until
// destroyed.
class KeepAliveClients {
  public:
    KeepAliveClients(int port, const std::vector<std::string>& from, int each, std::chrono::milliseconds interval,
                     const char* host = "127.0.0.1")
        : _port(port), _host(host), _interval(interval) {
        for (const std::string& address : from) {
            for (int i = 0; i < each; ++i) _clients.push_back({address, -1, false, false, {}, {}});
        }
        _thread = std::thread([this] { run(); });
    }
    ~KeepAliveClients() {
        _stop = true;
        _thread.join();
        for (Client& client : _clients) {
            if (client.fd >= 0) close(client.fd);
        }
    }
    KeepAliveClients(const KeepAliveClients&) = delete;
    KeepAliveClients& operator=(const KeepAliveClients&) = delete;

    // Whether every connection was made and has asked once (that many were
    // made, counting those made again).
    bool allStarted() const { return _made.load() >= _clients.size(); }
    long answered() const { return _answered.load(); }
    // Connections the server closed (or refused) that were made again.
    long closed() const { return _closed.load(); }

  private:
    struct Client {
        std::string from;
        int fd;
        bool connecting;
        bool asked;
        std::chrono::steady_clock::time_point next;
        std::string received;
    };

    void run() {
        using Clock = std::chrono::steady_clock;
        const std::string request = "GET /api/gettime.php HTTP/1.1\r\nHost: x\r\n\r\n";
        _epoll = epoll_create1(EPOLL_CLOEXEC);
        const Clock::time_point start = Clock::now();
        // Their turns spread over the interval.
        for (size_t i = 0; i < _clients.size(); ++i) _clients[i].next = start + _interval * i / _clients.size();
        std::vector<epoll_event> events(1024);
        while (!_stop) {
            const Clock::time_point now = Clock::now();
            for (size_t i = 0; i < _clients.size(); ++i) {
                Client& client = _clients[i];
                if (now < client.next || client.connecting) continue;
                if (client.fd < 0) {
                    open(client, i);
                    continue;
                }
                if (client.asked) continue;
                client.next = now + _interval;
                client.asked = send(client.fd, request.data(), request.size(), MSG_NOSIGNAL) ==
                               static_cast<ssize_t>(request.size());
                if (!client.asked) drop(client);
            }
            int count = epoll_wait(_epoll, events.data(), static_cast<int>(events.size()), 10);
            for (int k = 0; k < count; ++k) {
                Client& client = _clients[events[static_cast<size_t>(k)].data.u64];
                if (client.fd < 0) continue;
                if (client.connecting) {
                    int error = 0;
                    socklen_t size = sizeof error;
                    getsockopt(client.fd, SOL_SOCKET, SO_ERROR, &error, &size);
                    client.connecting = false;
                    if (error != 0) {
                        drop(client);
                        continue;
                    }
                    ++_made;
                    watch(client, events[static_cast<size_t>(k)].data.u64, EPOLLIN);
                    client.next = Clock::now();
                    continue;
                }
                read(client);
            }
        }
        close(_epoll);
    }

    void open(Client& client, size_t index) {
        sockaddr_storage local{};
        sockaddr_storage server{};
        const socklen_t size = socketAddress(client.from.c_str(), 0, &local);
        socketAddress(_host.c_str(), _port, &server);
        client.next = std::chrono::steady_clock::now() + _interval;
        int fd = socket(local.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) return;
        if (bind(fd, reinterpret_cast<sockaddr*>(&local), size) != 0 ||
            (connect(fd, reinterpret_cast<sockaddr*>(&server), size) != 0 && errno != EINPROGRESS)) {
            close(fd);
            return;
        }
        client.fd = fd;
        client.connecting = true;
        client.asked = false;
        client.received.clear();
        epoll_event event{};
        event.events = EPOLLOUT;
        event.data.u64 = index;
        epoll_ctl(_epoll, EPOLL_CTL_ADD, fd, &event);
    }

    void watch(Client& client, uint64_t index, uint32_t events) {
        epoll_event event{};
        event.events = events;
        event.data.u64 = index;
        epoll_ctl(_epoll, EPOLL_CTL_MOD, client.fd, &event);
    }

    void read(Client& client) {
        char buffer[4096];
        for (;;) {
            ssize_t got = recv(client.fd, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                client.received.append(buffer, static_cast<size_t>(got));
                continue;
            }
            if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
            drop(client);
            return;
        }
        // One reply whole: its head and a body as long as its Content-Length.
        size_t end = client.received.find("\r\n\r\n");
        size_t length = client.received.find("Content-Length: ");
        if (end == std::string::npos || length == std::string::npos || length > end) return;
        size_t whole = end + 4 + std::strtoul(client.received.c_str() + length + 16, nullptr, 10);
        if (client.received.size() < whole) return;
        client.received.erase(0, whole);
        client.asked = false;
        ++_answered;
    }

    void drop(Client& client) {
        close(client.fd);
        client.fd = -1;
        client.connecting = false;
        ++_closed;
    }

    int _port;
    std::string _host;
    std::chrono::milliseconds _interval;
    std::vector<Client> _clients;
    int _epoll = -1;
    std::atomic<bool> _stop{false};
    std::atomic<size_t> _made{0};
    std::atomic<long> _answered{0};
    std::atomic<long> _closed{0};
    std::thread _thread;
};

// Connections an attacker keeps making: `each` from every address of `from`
// to the server on `host`, each sending `request` once connected (at once, or
// one byte every `trickle` when that is above 0), and again every `again` when
// that is above 0, never reading what comes back, with a receive buffer of 1
// KiB; one the server ends (or refuses) is made again at once, on one thread
// of their own, until destroyed.
class AttackClients {
  public:
    AttackClients(int port, const std::string& host, const std::vector<std::string>& from, int each,
                  std::string request, std::chrono::milliseconds trickle = std::chrono::milliseconds(0),
                  std::chrono::milliseconds again = std::chrono::milliseconds(0))
        : _port(port), _host(host), _request(std::move(request)), _trickle(trickle), _again(again) {
        for (const std::string& address : from) {
            for (int i = 0; i < each; ++i) _clients.push_back({address, -1, false, 0, 0});
        }
        for (size_t i = 0; i < _clients.size(); ++i) _due.push({Clock::now(), i, 0});
        _thread = std::thread([this] { run(); });
    }
    ~AttackClients() {
        _stop = true;
        _thread.join();
        for (Client& client : _clients) {
            if (client.fd >= 0) close(client.fd);
        }
    }
    AttackClients(const AttackClients&) = delete;
    AttackClients& operator=(const AttackClients&) = delete;

    // Connections made, and those the server ended (or refused) since.
    long made() const { return _made.load(); }
    long ended() const { return _ended.load(); }
    // Whether every connection was made once.
    bool allMade() const { return _made.load() >= static_cast<long>(_clients.size()); }

  private:
    using Clock = std::chrono::steady_clock;
    struct Client {
        std::string from;
        int fd;
        bool connecting;
        size_t sent;
        unsigned turn;  // counts what was due for it, so that an older due time is skipped
    };
    // When a client is due: to connect, or to send its next byte.
    struct Due {
        Clock::time_point at;
        size_t client;
        unsigned turn;
        bool operator>(const Due& other) const { return at > other.at; }
    };

    void run() {
        _epoll = epoll_create1(EPOLL_CLOEXEC);
        std::vector<epoll_event> events(1024);
        while (!_stop) {
            const Clock::time_point now = Clock::now();
            while (!_due.empty() && _due.top().at <= now && !_stop) {
                const Due due = _due.top();
                _due.pop();
                Client& client = _clients[due.client];
                if (due.turn != client.turn) continue;
                if (client.fd < 0) {
                    open(client, due.client);
                } else if (!client.connecting) {
                    sendSome(client, due.client);
                }
            }
            const int count = epoll_wait(_epoll, events.data(), static_cast<int>(events.size()), 5);
            for (int k = 0; k < count; ++k) {
                const epoll_event& event = events[static_cast<size_t>(k)];
                const size_t index = event.data.u64;
                Client& client = _clients[index];
                if (client.fd < 0) continue;
                if (client.connecting && !(event.events & (EPOLLERR | EPOLLHUP))) {
                    client.connecting = false;
                    ++_made;
                    watch(client, index, EPOLLRDHUP);
                    sendSome(client, index);
                    continue;
                }
                end(client, index);
            }
        }
        close(_epoll);
    }

    void dueAgain(Client& client, size_t index, Clock::duration after) {
        _due.push({Clock::now() + after, index, ++client.turn});
    }

    void open(Client& client, size_t index) {
        sockaddr_storage local{};
        sockaddr_storage server{};
        const socklen_t size = socketAddress(client.from.c_str(), 0, &local);
        socketAddress(_host.c_str(), _port, &server);
        const int fd = socket(local.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int small = 1024;
        if (fd >= 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&local), size) != 0 ||
            (connect(fd, reinterpret_cast<sockaddr*>(&server), size) != 0 && errno != EINPROGRESS)) {
            if (fd >= 0) close(fd);
            // Tried again a moment later, not in a spin.
            dueAgain(client, index, std::chrono::milliseconds(20));
            return;
        }
        client.fd = fd;
        client.connecting = true;
        client.sent = 0;
        epoll_event event{};
        event.events = EPOLLOUT;
        event.data.u64 = index;
        epoll_ctl(_epoll, EPOLL_CTL_ADD, fd, &event);
    }

    // Sends the request, or its next byte when trickling; once all of it
    // went, it goes again after a while when it should.
    void sendSome(Client& client, size_t index) {
        if (client.sent >= _request.size()) {
            if (_again.count() == 0) return;
            client.sent = 0;
        }
        const size_t count = _trickle.count() > 0 ? 1 : _request.size() - client.sent;
        const ssize_t sent = send(client.fd, _request.data() + client.sent, count, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
            end(client, index);
            return;
        }
        if (sent > 0) client.sent += static_cast<size_t>(sent);
        if (client.sent < _request.size()) {
            // The rest when trickling, or when the socket has room again.
            dueAgain(client, index, _trickle.count() > 0 ? _trickle : std::chrono::milliseconds(100));
        } else if (_again.count() > 0) {
            dueAgain(client, index, _again);
        }
    }

    void watch(Client& client, uint64_t index, uint32_t events) {
        epoll_event event{};
        event.events = events;
        event.data.u64 = index;
        epoll_ctl(_epoll, EPOLL_CTL_MOD, client.fd, &event);
    }

    // The server ended the connection: it is made again at once (a moment
    // later when it could not be made).
    void end(Client& client, size_t index) {
        close(client.fd);
        client.fd = -1;
        if (!client.connecting) ++_ended;
        dueAgain(client, index, client.connecting ? std::chrono::milliseconds(20) : std::chrono::milliseconds(0));
        client.connecting = false;
    }

    int _port;
    std::string _host;
    std::string _request;
    std::chrono::milliseconds _trickle;
    std::chrono::milliseconds _again;
    std::vector<Client> _clients;
    std::priority_queue<Due, std::vector<Due>, std::greater<Due>> _due;
    int _epoll = -1;
    std::atomic<bool> _stop{false};
    std::atomic<long> _made{0};
    std::atomic<long> _ended{0};
    std::thread _thread;
};

// A figure of /proc/PID/status, in bytes ("VmRSS", "VmHWM"); 0 when the
// process is gone.
inline size_t statusBytes(pid_t pid, const std::string& field) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind(field + ":", 0) == 0) return std::stoul(line.substr(field.size() + 1)) * 1024;
    }
    return 0;
}

// The resident memory of this process, in bytes.
inline size_t residentBytes() {
    return statusBytes(getpid(), "VmRSS");
}

}  // namespace velloria::test
