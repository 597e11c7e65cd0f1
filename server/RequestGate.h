#pragma once

#include "GateLimits.h"
#include "GateLoop.h"
#include "RequestHead.h"
#include "SiteLine.h"

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace velloria {

class ConnectionBudget;
class KeptDescriptors;
class MemoryReturn;

// Takes the connections of a listening socket on threads of its own and reads
// each request whole, under its limits (GateLimits), before a worker sees it:
// a worker is only ever busy with a request that has fully arrived, so clients
// that send slowly, or never finish, hold no worker and cannot starve others.
//
// Nor does a worker wait for a client to take its reply: it writes the reply
// into memory and sends what the socket takes at once; the rest goes out from
// the gate's threads as the client reads it. A connection's next request is
// read only once its reply has gone out whole (what came of later requests
// with the last read waits in memory; the rest stays in the socket), so a
// client that does not read costs what is left of one reply in memory per
// connection, and a connection that takes no byte of its reply for the write
// limit is reset.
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
// so that the database, the log and the listening socket always find one
// (ConnectionBudget). When a newcomer finds the budget full, the gate makes
// room as a hardened web server does: it closes first the connections that
// are closing already (see below), then those idle between two requests, the
// longest idle first, then requests still coming in a second after they began
// (a new connection that has sent nothing for a second among them), the
// earliest first, then the reply whose client has taken least lately (the
// earliest write deadline). With none of those anywhere, the newest
// connection without a worker of the site holding most connections on the
// loop goes (SiteRoster), when that site holds more than an even share and
// more than the newcomer's (ConnectionBudget::holdsMoreThanItsShare). A
// request that has come whole, or is with a worker, is never cut for room.
// Room is made for as many as the budget is passed by, the newcomer counted:
// newcomers told 503 beyond the budget go first and make no room, so that no
// newcomer is taken in their place, and what another loop was asked to close
// for a newcomer it kept and could not close goes with the next. So the
// budget is passed only by newcomers being told 503 (32 at most), and for a
// moment by those being taken (kept while another loop closes for them, or
// taken by two loops at once).
// When the system has no descriptor left for a newcomer (other files the
// process opened, or a limit lowered while it runs), a descriptor kept aside
// (KeptDescriptors) takes the newcomer, and what may go for room is closed to
// keep one aside again; while nothing may go, newcomers wait to be taken, for
// the slow-request limit at most, counted from the first look that found
// nothing to close and not counted again until the system's queue of
// newcomers has been seen empty: from then on each is taken at once, with
// room made or told 503, however many connections become closable meanwhile.
// So a newcomer waits for that limit and for the queue ahead of it to be
// taken, not for the queue to be taken at the pace at which requests that
// never come whole become closable. A newcomer is told 503 only when nothing
// may go, here or on another loop; so the gate never goes quiet while it
// holds a connection that may go. And a client or a site whose
// connections end for what it did (a reply never taken, a request too slow)
// is held to a rate: its newcomers beyond it are refused at once, before
// anything is read (ConnectionBudget::admit). A line of the log, at most one
// every five seconds, says how room was made (the budget full, or the
// system's descriptors run out) and how many newcomers were refused for their
// rate.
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
    // Given the request stream, whether this is the connection's last
    // request and when it had come whole; true when the connection stays
    // open for another.
    using Serve = ServeRequest;

    // Starts at once on `listenSocket`, which it owns and closes. The
    // requests that `waitsOutside` names (none without it) hold at most
    // three quarters of the workers until the gate stops (SiteLine). Every
    // loop is made before any starts: when the system refuses one what it is
    // made of (GateLoopRefused: no descriptor left, typically), that is
    // thrown, and the socket is closed and nothing of the gate is left.
    RequestGate(int listenSocket, GateLimits limits, Serve serve, std::function<void(const std::string&)> log,
                WaitsOutside waitsOutside = {});
    ~RequestGate();
    RequestGate(const RequestGate&) = delete;
    RequestGate& operator=(const RequestGate&) = delete;

    // Refuses new connections at once (the listening socket no longer
    // listens) and closes those waiting for a request, in the middle of one,
    // or closing; answers the requests
    // in hand or in the line, and sends their replies and those already going
    // out on every loop side by side, for at most the write limit counted from
    // the call (a request in hand is answered whatever the time); then closes
    // every connection.
    void stop();

    // The requests of one site (as `site` names it) that workers have in
    // hand, and those waiting in the line for a worker.
    using SiteLoad = SiteLine::SiteLoad;
    SiteLoad load(const std::string& site) const;

    // ConnectionBudget::client, ::site and ::budget.
    static std::string client(const std::string& address);
    static std::string site(const std::string& address);
    static size_t budget(size_t descriptorLimit, size_t inUse, size_t descriptorsToOpen);
    // SiteLine::fairShare and ::reserved.
    static size_t fairShare(size_t workers, size_t asking);
    static size_t reserved(size_t workers);

  private:
    const int _listen;
    const GateLimits _limits;
    const Serve _serve;
    const WaitsOutside _waitsOutside;
    const std::function<void(const std::string&)> _log;
    GateStop _stop;
    // In this order, so that the loops go first: they hold connections
    // counted under the budget, and their lists in it.
    std::unique_ptr<SiteLine> _line;
    std::unique_ptr<ConnectionBudget> _budget;
    std::unique_ptr<KeptDescriptors> _spare;
    std::vector<std::unique_ptr<GateLoop>> _loops;
    // Last, so that it goes first: it looks at the budget.
    std::unique_ptr<MemoryReturn> _memory;
    bool _stopped = false;
};

}  // namespace velloria
