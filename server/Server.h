#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace velloria {

class Database;
class HttpHandlers;
class RequestGate;

struct ServerOptions {
    // The address to listen on; only this machine can connect by default.
    std::string host = "127.0.0.1";
    // 0 takes any free port.
    int port = 0;
    // Requests answered at once; more whole requests wait in line until a worker
    // is free.
    int threads = 32;
    // A client that sends nothing for this long is dropped, and one that takes
    // no byte of its reply for this long is reset. A stop sends the replies
    // still going out for at most this long.
    int timeoutSeconds = 5;
    // A whole request (line, headers and body) must arrive within this long,
    // however slowly its bytes come; else the connection is closed.
    int requestSeconds = 10;
    // Open connections from one client, an IPv4 address or an IPv6 /64; more
    // are turned away (503). The /64s of one IPv6 /48 together may hold
    // kClientsPerSite times as many. With a cap, each site (an IPv4 address,
    // or an IPv6 /48) also holds at most its fair share of the threads (half
    // of them, or less while other sites ask too), and a quarter of them are
    // kept for sites that hold none, and clients and sites whose connections
    // the server has to end are held to a rate (ConnectionBudget::admit). 0
    // for none of these, e.g. behind a proxy through which every player comes.
    int maxConnectionsPerClient = 64;
    // Where the server's own lines go (failures); standard error when not set.
    std::function<void(const std::string&)> log;
};

// The game server over HTTP: registration, gifts and their receipt, the clock,
// the support and credit pages, answering in the formats the game reads. Every
// field of a request is checked before the database sees it; a request that
// fails a check gets a 400 reply, changes nothing and ends its connection (as
// every 400 reply does). Request bodies above 4 KiB are refused, unknown paths
// get 404, and a failure of the database a 500 reply (503 while no sound
// connection to the database can be made, or when the database has not
// answered within kDatabaseWait). Range is ignored: every reply is whole.
// Requests that need the database hold at most three quarters of the worker
// threads while the server runs (a stop lifts that, to answer what is in the
// line as fast as the workers go), so that the others answer those that need
// none whatever the database does.
// A gift is handed out and acknowledged only for the installation (UUID) that
// registered the user number.
//
// Each request is read whole before a worker thread takes it (RequestGate), and
// its reply goes out from the gate as the client takes it, so clients that
// trickle, never finish or never read hold no worker. What the gate refuses
// before a worker sees the request, with which status, is listed in the README
// ("What the server refuses, and why"); each refusal closes the connection.
class Server {
  public:
    // The text that registration and gift checks answer during maintenance.
    static constexpr const char* kMaintenanceReply = "-999";
    static constexpr size_t kMaxBodyBytes = 4096;
    static constexpr size_t kMaxHeadBytes = 8192;
    static constexpr size_t kMaxHeaderFields = 100;
    // Requests on one connection; the last one's reply closes it.
    static constexpr int kMaxRequestsPerConnection = 100;
    // The clients (IPv6 /64s) of one IPv6 /48 whose connections it may hold.
    static constexpr int kClientsPerSite = 16;

    Server(Database& database, ServerOptions options = {});
    ~Server();
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    // Binds the address and starts answering on threads of its own; false with a
    // log line when the address cannot be bound, or when the system refuses a
    // connection loop what it is made of (its epoll set, its wake-up or their
    // watch: no descriptor left under the limit, typically), the listening
    // socket then closed. With EMFILE, either line names the descriptor limit.
    bool start();
    // Refuses new connections at once and answers the requests in hand and
    // in line: a request's wait for the database ends at its own deadline
    // (kDatabaseWait after it came whole) or, for one whose answering begins
    // after the call, timeoutSeconds after the call when that is sooner, and
    // what still waits then gets 503. The replies still going out are sent
    // for at most timeoutSeconds from the call; then the threads end
    // (RequestGate::stop).
    void stop();

    int port() const { return _port; }
    // The base address clients use, e.g. "http://127.0.0.1:8080".
    std::string url() const;
    // The address the server is bound to, as given to --listen and resolved,
    // e.g. "http://0.0.0.0:8080" (any address), for the log.
    std::string listeningOn() const;

    // Whether answering the request line's `target` may wait on the database:
    // for every target but the pages that need none (the clock, the support
    // and credit pages) written exactly as the game writes them, so that no
    // other spelling the HTTP library would also serve (percent-encoded, say)
    // passes a page that needs the database for one that needs none.
    static bool needsDatabase(const std::string& target);

  private:
    void route();
    void log(const std::string& line) const;
    // When the database work of the request this thread answers must be
    // done: within kDatabaseWait of the request having come whole (its time
    // in the line counts), and by the end of a stop.
    std::chrono::steady_clock::time_point answerBy() const;

    Database& _database;
    ServerOptions _options;
    std::unique_ptr<HttpHandlers> _http;
    std::unique_ptr<RequestGate> _gate;
    int _listenSocket = -1;
    int _port = 0;
    std::string _boundHost;
    // The stop's end, as steady_clock's count; the latest time there is
    // until the server stops.
    std::atomic<int64_t> _stopDeadline{std::chrono::steady_clock::time_point::max().time_since_epoch().count()};
};

}  // namespace velloria
