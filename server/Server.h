#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace httplib {
class Server;
}

namespace velloria {

class Database;

struct ServerOptions {
    // The address to listen on; only this machine can connect by default.
    std::string host = "127.0.0.1";
    // 0 takes any free port.
    int port = 0;
    // Connections served at once; more wait in line until a worker is free.
    int threads = 32;
    // A client that sends nothing for this long, or does not take the reply, is dropped.
    int timeoutSeconds = 5;
    // Where the server's own lines go (failures); standard error when not set.
    std::function<void(const std::string&)> log;
};

// The game server over HTTP: registration, gifts and their receipt, the clock,
// the support and credit pages, answering in the formats the game reads. Every
// field of a request is checked before the database sees it; a request that
// fails a check gets a 400 reply and changes nothing. Request bodies above 4 KiB
// are refused, unknown paths get 404, and a failure of the database a 500 reply.
class Server {
  public:
    // The text that registration and gift checks answer during maintenance.
    static constexpr const char* kMaintenanceReply = "-999";
    static constexpr size_t kMaxBodyBytes = 4096;

    Server(Database& database, ServerOptions options = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the address and starts answering on threads of its own; false with a
    // log line when the address cannot be bound.
    bool start();
    // Stops listening, finishes the requests in hand and ends the threads.
    void stop();

    int port() const { return _port; }
    // The base address clients use, e.g. "http://127.0.0.1:8080".
    std::string url() const;

  private:
    void route();
    void log(const std::string& line) const;

    Database& _database;
    ServerOptions _options;
    std::unique_ptr<httplib::Server> _http;
    std::thread _thread;
    std::atomic<bool> _loopEnded{false};
    int _listenSocket = -1;
    int _port = 0;
};

}  // namespace velloria
