#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace httplib {
class Stream;
}

namespace velloria {

struct GateLimits {
    // A connection that sends no byte of its next request for this long is closed.
    std::chrono::milliseconds idle{5000};
    // The whole request (line, headers and body) must be in within this long of
    // the connection being ready for it, however the bytes trickle in.
    std::chrono::milliseconds request{10000};
    // A connection whose client takes no byte of its reply for this long is
    // reset, and the requests it sent behind that one are dropped. What counts
    // is what the client takes, as the system's count of the bytes it holds for
    // the client goes down, not only what the system accepts of the reply. And
    // when the gate stops, the replies still going out go out for at most this
    // long, counted from the stop.
    std::chrono::milliseconds write{5000};
    // The request line and the headers together, with their line ends.
    size_t maxHeadBytes = 8192;
    size_t maxHeaderFields = 100;
    size_t maxBodyBytes = 4096;
    // Open connections from one client (RequestGate::client); 0 for no cap.
    int maxConnectionsPerAddress = 64;
    // Open connections from one site (RequestGate::site) together, where a
    // site is more than one client (an IPv6 /48); 0 for no cap.
    int maxConnectionsPerSite = 16 * 64;
    // Open connections of all clients together (RequestGate::budget); 0 takes
    // the descriptor limit at the start less what is kept for the rest.
    size_t maxConnections = 0;
    int maxRequestsPerConnection = 100;
    size_t workers = 32;
    // No site holds more than its fair share of the workers
    // (RequestGate::fairShare); its further requests wait in the gate. Off where
    // every client comes through one address (a proxy).
    bool fairShare = true;
    // Threads that read requests, each with its share of the connections.
    size_t loops = 2;
};

// What the gate decides about the bytes of a request received so far.
struct HeadVerdict {
    enum class State { Incomplete, Complete, Refused };
    State state = State::Incomplete;
    int status = 0;       // Refused: the reply's status
    std::string why;      // Refused: the reason, for a 400 reply
    size_t headBytes = 0;  // Complete: the request line and headers with the blank line
    size_t bodyBytes = 0;  // Complete: the body's length from Content-Length (0 without)
    bool expectContinue = false;
    size_t expectBegin = 0, expectEnd = 0;  // the Expect line, when there is one
    // Complete: the Range lines, from their start to the end of their line end.
    // They are taken out before the request is handed on.
    std::vector<std::pair<size_t, size_t>> rangeLines;
    // Complete: the client closes after this request (Connection: close, or
    // HTTP/1.0 without keep-alive).
    bool closeAfter = false;
};

// Reads the head of a request from the start of `received`: whether it is
// complete, or refused and with which status. What is refused, and why, is
// listed once, for the operator, in the README ("What the server refuses, and
// why"): heads that two HTTP readers could read differently, request lines the
// gate cannot read, and heads beyond the limits.
// Every reply is the whole of what was asked for: a Range field is never
// applied, so that no reply is larger than the page it serves (one request may
// ask for thousands of ranges, each the whole page).
HeadVerdict inspectHead(const std::string& received, const GateLimits& limits);

// Takes the connections of a listening socket on threads of its own and reads
// each request whole, under the limits above, before a worker sees it: a worker
// is only ever busy with a request that has fully arrived, so clients that send
// slowly, or never finish, hold no worker and cannot starve others.
//
// Nor does a worker wait for a client to take its reply: it writes the reply
// into memory and sends what the socket takes at once; the rest goes out from
// the gate's threads as the client reads it. A connection's next request is
// read only once its reply has gone out whole, so a client that does not read
// costs one reply in memory per connection, and a connection that takes no
// byte of its reply for the write limit is reset.
//
// Whole requests wait in the gate's line, one queue per site, and the
// workers take them from the sites in turn. A client is an IPv4 address, or
// an IPv6 address's /64: the network one household or one machine is given,
// in which it may use any number of addresses. A site is an IPv4 address too,
// but all the /64s of an IPv6 /48 together: one household or company may hold
// hundreds of /64s, each a client of its own under the cap per client, and
// together they get the connections of 16 clients and the workers of one. A
// site holds at most its fair share of the workers; the rest of its requests
// wait in the line, so that one site sending as fast as it can leaves workers
// free for every other. And while no more than a quarter of the workers are
// free, they go only to sites that hold none: requests that are slow to
// answer (the database is slow) from a few sites together would otherwise
// hold every worker. A worker that has answered a request on a kept-alive
// connection goes on with that connection (waits a moment for its next
// request and answers it) only while its own site is within its share and
// every other site's request in the line has an idle worker to take it;
// otherwise the next request waits in the line behind the others, and a
// connection without one goes back to the gate.
//
// All connections together are held to a budget below the descriptor limit,
// so that the database, the log and the listening socket always find one.
// When a newcomer finds the budget full, the gate makes room as a hardened
// web server does: it closes first the connections that are closing already
// (see below), then those idle between two requests, the longest idle first,
// then those whose client has taken least lately of a reply (the earliest
// write deadline). Connections whose request is coming in or is with a worker
// are never closed for room. When there is nothing to close, or the system
// has no descriptor left for the newcomer, it is told 503 and closed, so that
// the listening socket never goes quiet. A line of the log, at most one every
// five seconds, says that the budget is full and how room was made.
//
// The complete request is handed to `serve` on a worker as a stream that ends
// with the request; it writes the reply and says whether the connection may
// take another request. Requests the gate refuses get their reply from the gate
// and the connection is closed. A connection closes in stages: the gate stops
// sending, then reads and drops what the client still sends for up to two
// seconds or until the client closes, and only then closes, so that requests
// left unread do not turn the close into a reset that would drop the replies
// the client has not read yet. A connection's place under its client's cap is
// given up as its last reply (or a refusal) goes out, so the client may connect
// again at once; while a last reply waits for a client that does not take it,
// the connection counts again.
class RequestGate {
  public:
    // Given the request stream and whether this is the connection's last
    // request; true when the connection stays open for another.
    using Serve = std::function<bool(httplib::Stream& request, bool lastRequest)>;

    // Starts at once on `listenSocket`, which it owns and closes.
    RequestGate(int listenSocket, GateLimits limits, Serve serve, std::function<void(const std::string&)> log);
    ~RequestGate();
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    // Refuses new connections at once (the listening socket no longer
    // listens) and closes those waiting for a request; answers the requests
    // in hand or in the line, and sends their replies and those already going
    // out on every loop side by side, for at most the write limit counted from
    // the call (a request in hand is answered whatever the time); then closes
    // every connection.
    void stop();

    // The requests of one site (as `site` names it) that workers have in
    // hand, and those waiting in the line for a worker.
    struct AddressLoad {
        size_t inHand = 0;
        size_t waiting = 0;
        // Its waiting requests wait for one of its own to be answered: it holds
        // all the workers it may hold now (its share, or the free ones are kept
        // for clients that hold none).
        bool atLimit = false;
    };
    AddressLoad load(const std::string& site) const;

    // The client that a connection from `address` (numeric, IPv4 or IPv6) is
    // counted for: an IPv4 address as it is, also when it reaches an IPv6
    // socket (::ffff:192.0.2.1 is 192.0.2.1); an IPv6 address by its /64,
    // written as "2001:db8:1:2::/64".
    static std::string client(const std::string& address);
    // The site a connection from `address` is counted for: its client for
    // IPv4, an IPv6 address by its /48, written as "2001:db8:1::/48".
    static std::string site(const std::string& address);
    // The connections all clients together may hold under a descriptor limit
    // of `descriptorLimit`, with `inUse` descriptors open already and
    // `workers` worker threads: what is left once a few descriptors for each
    // worker's database connection (a socket, or a file with its journal), and
    // some for the log and the gate's own, are kept aside.
    static size_t budget(size_t descriptorLimit, size_t inUse, size_t workers);
    // The most workers one site may hold while `asking` sites have requests
    // in hand or waiting: an even share, and never more than half, so that a
    // newcomer finds a worker free.
    static size_t fairShare(size_t workers, size_t asking);
    // The free workers kept for sites that hold none, when there is a share.
    static size_t reserved(size_t workers);

  private:
    class Loop;
    struct Connection;
    struct Job;
    struct Shared;
    std::unique_ptr<Shared> _shared;
    std::vector<std::unique_ptr<Loop>> _loops;
    bool _stopped = false;
};

}  // namespace velloria
