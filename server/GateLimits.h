#pragma once

#include <chrono>
#include <cstddef>

namespace velloria {

// What the request gate allows a connection, a client and all of them together.
struct GateLimits {
    // A connection that sends no byte of its next request for this long is closed.
    std::chrono::milliseconds idle{5000};
    // The whole request (line, headers and body) must be in within this long of
    // the connection being ready for it, however the bytes trickle in.
    std::chrono::milliseconds request{10000};
    // A connection whose client takes no byte of its reply for this long is
    // reset, and the requests it sent behind that one are dropped. What counts
    // is what the client takes, as the room its system offers moves on, not
    // only what the system accepts of the reply. And
    // when the gate stops, the replies still going out go out for at most this
    // long, counted from the stop.
    std::chrono::milliseconds write{5000};
    // A request still coming this long after it began (its first byte, or
    // for a new connection's first request the connection itself) may be
    // closed to make room for a newcomer: any honest client sends a whole
    // request at once.
    std::chrono::milliseconds slowRequest{1000};
    // The request line and the headers together, with their line ends.
    size_t maxHeadBytes = 8192;
    size_t maxHeaderFields = 100;
    size_t maxBodyBytes = 4096;
    // Open connections from one client (RequestGate::client); 0 for no cap.
    int maxConnectionsPerClient = 64;
    // Open connections from one site (RequestGate::site) together, where a
    // site is more than one client (an IPv6 /48); 0 for no cap.
    int maxConnectionsPerSite = 16 * 64;
    // Open connections of all clients together (RequestGate::budget); 0 takes
    // the descriptor limit at the start less what is kept for the rest.
    size_t maxConnections = 0;
    // Descriptors the process may yet open besides the connections (a
    // database's connections not made yet), kept out of that budget.
    size_t descriptorsToOpen = 128;
    int maxRequestsPerConnection = 100;
    size_t workers = 32;
    // No site holds more than its fair share of the workers
    // (RequestGate::fairShare); its further requests wait in the gate. Off where
    // every client comes through one address (a proxy).
    bool fairShare = true;
    // Threads that read requests, each with its share of the connections.
    size_t loops = 2;
};

}  // namespace velloria
