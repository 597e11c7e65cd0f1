#pragma once

#include "ConnectionBudget.h"
#include "GateLimits.h"
#include "KeptDescriptors.h"
#include "SiteLine.h"
#include "SiteRoster.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace httplib {
class Stream;
}

namespace velloria {

// Given the request stream, whether this is the connection's last request,
// and when the request had come whole (what answers it may count its waits
// from then, its time in the line among them); true when the connection stays
// open for another.
using ServeRequest =
    std::function<bool(httplib::Stream& request, bool lastRequest, std::chrono::steady_clock::time_point came)>;
// Whether answering a request for `target` (as its request line has it) may
// wait on something outside the process, such as the database.
using WaitsOutside = std::function<bool(const std::string& target)>;

// How far the gate's stop has come, for its loops.
struct GateStop {
    // It takes no connection and no request more. Every reply still going
    // out must be out by `deadline` (set before), for the whole stop.
    std::atomic<bool> stopping{false};
    std::chrono::steady_clock::time_point deadline;
    // Every request in hand or in the line is answered.
    std::atomic<bool> workersEnded{false};
};

// What a loop works with, shared by every loop of the gate.
struct LoopContext {
    int listen;  // the listening socket
    const GateLimits& limits;
    const ServeRequest& serve;
    const std::function<void(const std::string&)>& log;
    SiteLine& line;
    ConnectionBudget& budget;
    // The descriptor kept aside to take a newcomer with when the system has
    // none left (KeptDescriptors), for every loop.
    KeptDescriptors& spare;
    GateStop& stop;
    // Which requests may wait on something outside the process; none when
    // null or empty.
    const WaitsOutside* waitsOutside = nullptr;
};

// The system refused a call that a loop is made with: `call` names it
// (epoll_create1, eventfd or epoll_ctl) and `error` is its errno; EMFILE when
// the process has no descriptor left under its limit.
class GateLoopRefused : public std::runtime_error {
  public:
    GateLoopRefused(const char* call, int error);
    const char* const call;
    const int error;
};

// One thread with its own set of connections and its own epoll set; every
// loop takes new connections from the shared listening socket. The loops
// handle the connections' sockets but for a worker's turn with one (answer:
// it sends the reply and reads the next request of the connection it holds);
// the facade makes the listening socket ready and closes it. They accept,
// read each request whole, refuse what the head does not allow, put whole
// requests in the line, send what the workers leave of a reply as the client
// takes it, close connections in stages, and close what the budget names for
// room.
class GateLoop {
  public:
    // Registers the loop's lists with the budget; its thread starts with start().
    // Throws GateLoopRefused when the system refuses the loop its epoll set,
    // its wake-up, or the watch of the listening socket or of the wake-up;
    // nothing of the loop is left open then.
    explicit GateLoop(const LoopContext& context);
    ~GateLoop();
    GateLoop(const GateLoop&) = delete;
    GateLoop& operator=(const GateLoop&) = delete;

    // Starts the loop's thread. Every loop of the gate is made, and registered
    // with the budget, before any starts: a running loop reads the others' lists.
    void start();
    // Wakes the loop's thread.
    void notify();
    // Once the stop has begun: waits until the loop takes no connection and
    // puts no request in the line any more.
    void awaitStopping();
    // Waits for the loop's thread to end: once the workers have ended, when
    // every reply has gone out or the stop's deadline has passed.
    void join();

    // On a worker: answers the job's request on the loop that has its
    // connection, and the connection's next ones while nobody else waits for a
    // worker and they come at once. Otherwise a next request that is whole
    // goes back into the line, behind whoever waits there, and a connection
    // without one goes back to its loop to wait for it. Each reply goes out as
    // far as the socket takes it at once; a connection whose reply is not all
    // sent goes back to the loop, which sends the rest.
    static void answer(LineJob&& job);

  private:
    friend class GateConnection;
    class Impl;
    std::unique_ptr<Impl> _impl;
};

}  // namespace velloria
