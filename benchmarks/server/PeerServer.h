#pragma once

// The peer of the server benchmark: the HTTP library alone, answering a
// constant, in this process or in one of its own.
#include "Pages.h"
#include "Server.h"

#include <httplib.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

namespace velloria::bench {

// The peer: the HTTP library alone, set up as the game server sets it up.
class ConstantServer {
  public:
    explicit ConstantServer(const std::string& host = "127.0.0.1") {
        auto answer = [](const httplib::Request&, httplib::Response& response) {
            response.set_content("ok", "text/plain; charset=utf-8");
        };
        _http.Get("/constant", answer);
        _http.Post("/constant", answer);
        // The page that clients that never read ask for, as a constant.
        _http.Get(R"(/support/credit\.html)", [](const httplib::Request&, httplib::Response& response) {
            response.set_content(velloria::pages::credit(), "text/html; charset=utf-8");
        });
        _http.set_payload_max_length(velloria::Server::kMaxBodyBytes);
        _http.set_read_timeout(5, 0);
        _http.set_write_timeout(5, 0);
        _http.set_keep_alive_timeout(5);
        _http.set_keep_alive_max_count(velloria::Server::kMaxRequestsPerConnection);
        _http.set_tcp_nodelay(true);
        const size_t threads = static_cast<size_t>(velloria::ServerOptions().threads);
        _http.new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
        _http.set_socket_options([this](int socket) {
            int yes = 1;
            setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            _socket = socket;
        });
        _port = _http.bind_to_any_port(host);
        ::listen(_socket, 1024);
        _thread = std::thread([this] { _http.listen_after_bind(); });
        while (!_http.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~ConstantServer() {
        _http.stop();
        _thread.join();
    }
    int port() const { return _port; }

  private:
    httplib::Server _http;
    std::thread _thread;
    int _socket = -1;
    int _port = 0;
};

// The peer in a process of its own, with `limit` descriptors, as the game
// server runs in its own; killed when destroyed.
class PeerProcess {
  public:
    // Listening on `host`, with `limit` descriptors.
    explicit PeerProcess(int limit, const std::string& host = "127.0.0.1") {
        int channel[2];
        if (pipe2(channel, O_CLOEXEC) != 0) return;
        _pid = fork();
        if (_pid == 0) {
            const rlimit files{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
            setrlimit(RLIMIT_NOFILE, &files);
            ConstantServer peer(host);
            const int port = peer.port();
            if (write(channel[1], &port, sizeof port) != sizeof port) _exit(1);
            for (;;) pause();
        }
        close(channel[1]);
        if (_pid < 0 || read(channel[0], &_port, sizeof _port) != sizeof _port) _port = 0;
        close(channel[0]);
    }
    ~PeerProcess() {
        if (_pid <= 0) return;
        kill(_pid, SIGKILL);
        waitpid(_pid, nullptr, 0);
    }
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;
    int port() const { return _port; }
    pid_t pid() const { return _pid; }

  private:
    pid_t _pid = -1;
    int _port = 0;
};

}  // namespace velloria::bench
