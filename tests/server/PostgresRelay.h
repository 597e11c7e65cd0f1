#pragma once

// A relay in front of the test cluster, for tests of a database host that
// goes silent or takes what the server sends otherwise.
#include "server/ServerFixture.h"

#include <sys/eventfd.h>
#include <sys/un.h>

#include <cstdio>
#include <cstring>
#include <mutex>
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
// is sent), until it is woken again. It may also change what clients send on
// its way (rewrite), as a database that takes it otherwise would.
class SilentRelay {
  public:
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
        for (const auto& [from, to] : _pairs) {
            close(from);
            if (to >= 0) close(to);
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
    // From now on, `from` in what a client sends reaches the database as
    // `to`, of the same length (each message goes in one piece on loopback).
    void rewrite(std::string from, std::string to) {
        std::lock_guard<std::mutex> lock(_mutex);
        if (from.size() == to.size()) _rewrites.emplace_back(std::move(from), std::move(to));
    }
    void goSilent() { setSilent(true); }
    void answerAgain() { setSilent(false); }
    bool silent() {
        std::lock_guard<std::mutex> lock(_mutex);
        return _silent;
    }

  private:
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

    // Ends the pair that `fd` is in.
    void drop(int fd) {
        for (auto it = _pairs.begin(); it != _pairs.end(); ++it) {
            if (it->first == fd || it->second == fd) {
                close(it->first);
                if (it->second >= 0) close(it->second);
                _pairs.erase(it);
                std::lock_guard<std::mutex> lock(_mutex);
                _count = _pairs.size();
                return;
            }
        }
    }

    void run() {
        for (;;) {
            bool silent = false;
            {
                std::lock_guard<std::mutex> lock(_mutex);
                if (_ending) return;
                silent = _silent;
            }
            std::vector<pollfd> watched{{_wake, POLLIN, 0}, {_listen, POLLIN, 0}};
            if (!silent) {
                for (auto& [client, cluster] : _pairs) {
                    if (cluster < 0) cluster = toCluster();
                    watched.push_back({client, POLLIN, 0});
                    if (cluster >= 0) watched.push_back({cluster, POLLIN, 0});
                }
            }
            if (poll(watched.data(), watched.size(), -1) < 0) continue;
            if (watched[0].revents) {
                uint64_t value = 0;
                ssize_t ignored = read(_wake, &value, sizeof value);
                (void)ignored;
            }
            if (watched[1].revents) {
                const int client = accept4(_listen, nullptr, nullptr, SOCK_CLOEXEC);
                // While silent, a newcomer gets no further than the system's
                // handshake: its cluster end is made once the relay answers.
                if (client >= 0) _pairs.emplace_back(client, silent ? -1 : toCluster());
                std::lock_guard<std::mutex> lock(_mutex);
                _count = _pairs.size();
            }
            for (size_t k = 2; k < watched.size(); ++k) {
                if (!watched[k].revents) continue;
                const int from = watched[k].fd;
                int to = -1;
                bool fromClient = false;
                for (const auto& [client, cluster] : _pairs) {
                    if (client == from) {
                        to = cluster;
                        fromClient = true;
                    }
                    if (cluster == from) to = client;
                }
                char buffer[16384];
                const ssize_t got = recv(from, buffer, sizeof buffer, 0);
                if (got > 0 && fromClient) rewritten(buffer, static_cast<size_t>(got));
                if (got <= 0 || to < 0 || send(to, buffer, static_cast<size_t>(got), MSG_NOSIGNAL) != got) {
                    drop(from);
                }
            }
        }
    }

    void rewritten(char* bytes, size_t size) {
        std::lock_guard<std::mutex> lock(_mutex);
        for (const auto& [from, to] : _rewrites) {
            std::string_view text(bytes, size);
            for (size_t at = text.find(from); at != std::string_view::npos; at = text.find(from, at + to.size())) {
                std::memcpy(bytes + at, to.data(), to.size());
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
    bool _ending = false;
    size_t _count = 0;
    std::vector<std::pair<std::string, std::string>> _rewrites;
    // Client end and cluster end (-1 until made); touched by the relay's thread.
    std::vector<std::pair<int, int>> _pairs;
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
