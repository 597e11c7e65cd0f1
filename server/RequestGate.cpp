#include "RequestGate.h"

#include "ConnectionBudget.h"
#include "KeptDescriptors.h"
#include "MemoryReturn.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

namespace velloria {

namespace {

// Memory freed by connections that have gone goes back to the system at most
// this often.
constexpr auto kMemoryReturnInterval = std::chrono::seconds(10);

}  // namespace

RequestGate::RequestGate(int listenSocket, GateLimits limits, Serve serve, std::function<void(const std::string&)> log,
                         WaitsOutside waitsOutside)
    : _listen(listenSocket),
      _limits(limits),
      _serve(std::move(serve)),
      _waitsOutside(std::move(waitsOutside)),
      _log(std::move(log)) {
    fcntl(_listen, F_SETFL, fcntl(_listen, F_GETFL) | O_NONBLOCK);
    _line = std::make_unique<SiteLine>(_limits.workers, _limits.fairShare,
                                       [](LineJob&& job) { GateLoop::answer(std::move(job)); });
    _budget = std::make_unique<ConnectionBudget>(_limits.maxConnections, _limits.descriptorsToOpen,
                                                 _limits.maxConnectionsPerClient, _limits.maxConnectionsPerSite, _log);
    _spare = std::make_unique<KeptDescriptors>(1);
    const LoopContext context{_listen, _limits, _serve, _log, *_line, *_budget, *_spare, _stop, &_waitsOutside};
    const size_t loops = std::max<size_t>(1, _limits.loops);
    try {
        for (size_t i = 0; i < loops; ++i) _loops.push_back(std::make_unique<GateLoop>(context));
    } catch (...) {
        // No loop has started: those made go, and the listening socket is
        // closed, as a stop would.
        _loops.clear();
        ::close(_listen);
        throw;
    }
    for (auto& loop : _loops) loop->start();
    ConnectionBudget* budget = _budget.get();
    _memory = std::make_unique<MemoryReturn>([budget] { return budget->fallenFromPeak(); }, kMemoryReturnInterval);
}

RequestGate::~RequestGate() {
    stop();
}

void RequestGate::stop() {
    if (_stopped) return;
    _stopped = true;
    // Nothing is given back to the system any more: the stop has the whole
    // process. Memory being given back now goes on beside the stop.
    _memory->stopping();
    // One deadline for the whole stop, whatever the number of loops: they send
    // the replies still going out side by side, while the workers answer.
    _stop.deadline = std::chrono::steady_clock::now() + _limits.write;
    // New connections are refused from now on, and those the system has
    // taken in but the gate has not are reset, rather than left waiting. (A
    // loop that sees the stop before it is told takes no connection then.)
    ::shutdown(_listen, SHUT_RDWR);
    _line->stopping();
    _stop.stopping = true;
    for (auto& loop : _loops) loop->notify();
    // Once no loop puts a request in the line any more, the workers answer
    // those in hand and in the line; their connections close after the reply.
    for (auto& loop : _loops) loop->awaitStopping();
    _line->endWork();
    _stop.workersEnded = true;
    for (auto& loop : _loops) loop->join();
    _memory->stop();
    ::close(_listen);
}

RequestGate::SiteLoad RequestGate::load(const std::string& site) const {
    return _line->load(site);
}

std::string RequestGate::client(const std::string& address) {
    return ConnectionBudget::client(address);
}

std::string RequestGate::site(const std::string& address) {
    return ConnectionBudget::site(address);
}

size_t RequestGate::budget(size_t descriptorLimit, size_t inUse, size_t descriptorsToOpen) {
    return ConnectionBudget::budget(descriptorLimit, inUse, descriptorsToOpen);
}

size_t RequestGate::fairShare(size_t workers, size_t asking) {
    return SiteLine::fairShare(workers, asking);
}

size_t RequestGate::reserved(size_t workers) {
    return SiteLine::reserved(workers);
}

}  // namespace velloria
