/*
 * Decides how many connections the server's loops may hold and which one goes when all are taken.
 * A BudgetSeat counts each connection against the whole budget, while admit() charges a CapPlace
 * against per-client and per-site token buckets and caps, kept in two maps under _capMutex; the
 * place later calls back to release or recharge them. Each loop files its closable connections in
 * its LoopRooms, one list per kind, and makeRoom reads the lists' atomic sizes to choose a kind
 * and a loop. Counts of how room was made feed a rate-limited log line.
 */
#include "ConnectionBudget.h"

#include <arpa/inet.h>
#include <dirent.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>

namespace velloria {

namespace {

// A client may open its cap's worth of connections at once, a site a quarter
// of its cap's worth (a site's cap is many clients' worth), and then each its
// cap's worth in this long, and one a second at least; those that end well
// give their part back.
constexpr auto kRateWindow = std::chrono::seconds(64);
// A site bursts a quarter of its cap: with a site cap of 400, 100 at once, refilling at 400/64 =
// 6.25 a second.
constexpr int kSiteAtOnce = 4;
// The log says at most this often that the budget is full.
constexpr auto kReportInterval = std::chrono::seconds(5);
// The connections have fallen from a peak once they are half of it, when it
// was at least this many.
constexpr size_t kTrimPeak = 256;

}  // namespace

// Filing under kNone unlinks it, so no list keeps a pointer to a destroyed connection.
RoomEntry::~RoomEntry() {
    if (_rooms) _rooms->file(*this, LoopRooms::kNone);
}

LoopRooms::LoopRooms(std::function<void()> wake) : _wake(std::move(wake)) {}

// Unlinks every remaining entry so none keeps pointing at these rooms.
LoopRooms::~LoopRooms() {
    for (List& list : _lists) {
        while (list.first) leave(*list.first);
    }
}

void LoopRooms::file(RoomEntry& entry, int kind) {
    // Already in this list, it keeps its place; only refresh() moves an entry to the end.
    if (entry._rooms == this && entry._kind == kind) return;
    // Leaving any other list first, even another loop's, keeps an entry in at most one.
    if (entry._rooms) entry._rooms->leave(entry);
    if (kind == kNone) return;
    List& list = _lists[kind];
    entry._rooms = this;
    entry._kind = kind;
    entry._previous = list.last;
    (list.last ? list.last->_next : list.first) = &entry;
    list.last = &entry;
    // Relaxed atomic so other threads may read it through size(); the links themselves are not
    // atomic.
    list.size.fetch_add(1, std::memory_order_relaxed);
}

void LoopRooms::refresh(RoomEntry& entry) {
    if (entry._rooms != this || entry._next == nullptr) return;
    const int kind = entry._kind;
    leave(entry);
    file(entry, kind);
}

void LoopRooms::leave(RoomEntry& entry) {
    List& list = _lists[entry._kind];
    (entry._previous ? entry._previous->_next : list.first) = entry._next;
    (entry._next ? entry._next->_previous : list.last) = entry._previous;
    list.size.fetch_sub(1, std::memory_order_relaxed);
    entry._rooms = nullptr;
    entry._kind = kNone;
    entry._previous = entry._next = nullptr;
}

void CapPlace::release() {
    // Clearing the flag before the call makes each hold go back once; a place not held releases
    // nothing.
    if (!_held) return;
    _held = false;
    _budget->release(_client, _site, !_endedBadly);
}

void CapPlace::endedBadly(std::chrono::steady_clock::time_point now) {
    // An OverCap place already carries the flag from admit(), so this never charges it.
    if (!_budget || _endedBadly) return;
    _endedBadly = true;
    // Given up already, its part of the rates came back: it is taken again.
    if (!_held) _budget->endedBadly(_client, _site, now);
}

void CapPlace::holdAgain(std::chrono::steady_clock::time_point now) {
    // _endedBadly is kept, so a later release still withholds the token if the connection ended
    // badly.
    if (_held || !_budget) return;
    _held = true;
    _budget->hold(_client, _site, now);
}

BudgetSeat& BudgetSeat::operator=(BudgetSeat&& other) noexcept {
    // Leaving first drops this seat's count before taking the other's; the self-check stops a
    // self-move from dropping the kept seat.
    if (this != &other) {
        leave();
        _open = other._open;
        other._open = nullptr;
    }
    return *this;
}

void BudgetSeat::leave() {
    if (_open) _open->fetch_sub(1, std::memory_order_relaxed);
    _open = nullptr;
}

ConnectionBudget::ConnectionBudget(size_t budget, size_t descriptorsToOpen, int perClient, int perSite,
                                   std::function<void(const std::string&)> log)
    : _budget(budget > 0 ? budget : budgetNow(descriptorsToOpen)),
      _perClient(perClient),
      _perSite(perSite),
      _clientRate(Rate::of(perClient, 1)),
      _siteRate(Rate::of(perSite, kSiteAtOnce)),
      _log(std::move(log)) {}

ConnectionBudget::~ConnectionBudget() = default;

void ConnectionBudget::addLoop(LoopRooms& rooms) {
    _loops.push_back(&rooms);
}

BudgetSeat ConnectionBudget::seat() {
    const size_t now = _open.fetch_add(1, std::memory_order_relaxed) + 1;
    size_t peak = _peakOpen.load(std::memory_order_relaxed);
    // Raises the peak only upward: a failed compare_exchange_weak reloads peak, ending the loop
    // once another thread's peak reaches now.
    while (now > peak && !_peakOpen.compare_exchange_weak(peak, now)) {
    }
    BudgetSeat seat;
    seat._open = &_open;
    return seat;
}

ConnectionBudget::Rate ConnectionBudget::Rate::of(int cap, int share) {
    // Both floor at 1, so a cap of 0 still yields a rate; admit() then skips the rate test because
    // the cap is 0.
    return {std::max(1.0, static_cast<double>(cap) / share),
            std::max(1.0, static_cast<double>(cap) / std::chrono::duration<double>(kRateWindow).count())};
}

void ConnectionBudget::Usage::refill(Clock::time_point now, const Rate& rate) {
    // An unmoved clock adds nothing; owed (negative) tokens earn back at the same rate: -1 at 1 a
    // second is 1 after two seconds.
    if (now <= at) return;
    tokens = std::min(rate.atOnce, tokens + rate.perSecond * std::chrono::duration<double>(now - at).count());
    at = now;
}

ConnectionBudget::Usage& ConnectionBudget::usage(std::unordered_map<std::string, Usage>& all, const std::string& key,
                                                 const Rate& rate, Clock::time_point now) {
    auto found = all.find(key);
    if (found == all.end()) found = all.emplace(key, Usage{0, rate.atOnce, now}).first;
    found->second.refill(now, rate);
    return found->second;
}

ConnectionBudget::Admission ConnectionBudget::admit(CapPlace& place, const std::string& address,
                                                    Clock::time_point now) {
    place._budget = this;
    place._client = client(address);
    place._site = site(address);
    place._endedBadly = false;
    std::lock_guard<std::mutex> lock(_capMutex);
    Usage& held = usage(_clients, place._client, _clientRate, now);
    // Only IPv6 gives a separate site (/48 against /64); an IPv4 address is its own site and meets
    // just the client cap and rate.
    const bool ofASite = place._site != place._client;
    Usage* together = ofASite ? &usage(_sites, place._site, _siteRate, now) : nullptr;
    // Fewer than 1 token, as when owing after endedBadly, refuses without taking anything.
    if ((_perClient > 0 && held.tokens < 1) || (together && _perSite > 0 && together->tokens < 1)) {
        return Admission::OverRate;
    }
    // Taken back unless the connection ends badly: one turned away over its
    // cap never gives it back.
    held.tokens -= 1;
    if (together) together->tokens -= 1;
    // Over a cap, it is charged for coming, once: its part is not taken
    // again when it then ends badly (leaves its 503 unread).
    const bool overCap = (_perClient > 0 && held.held >= _perClient) ||
                         (together && _perSite > 0 && together->held >= _perSite);
    // Example: perClient 8 with 8 held. With _held false and the flag set, release() and
    // endedBadly() both leave the token taken above alone.
    if (overCap) {
        place._endedBadly = true;
        return Admission::OverCap;
    }
    ++held.held;
    if (together) ++together->held;
    // The /48's hold for IPv6, the client's for IPv4; going from 0 to 1 adds a holding site.
    siteHolds((together ? *together : held).held, +1);
    place._held = true;
    return Admission::Admitted;
}

void ConnectionBudget::siteHolds(int now, int step) {
    if (step > 0 && now == 1) ++_holdingSites;
    if (step < 0 && now == 0) --_holdingSites;
}

int ConnectionBudget::heldBySite(const std::string& name) const {
    auto found = _sites.find(name);
    if (found == _sites.end()) found = _clients.find(name);
    // Sites first, then clients, where IPv4 sites are kept; a negative hold reads as 0.
    return found == _clients.end() ? 0 : std::max(0, found->second.held);
}

bool ConnectionBudget::holdsMoreThanItsShare(const std::string& site, const CapPlace& newcomer) {
    if (site == newcomer.site()) return false;
    const size_t capacity = std::min(_budget, open());
    std::lock_guard<std::mutex> lock(_capMutex);
    const size_t held = static_cast<size_t>(heldBySite(site));
    // With capacity 1000 and 10 holding sites, a site with 150 against the newcomer's 3 passes
    // both tests: 150 > 3 and 1500 > 1000.
    return held > static_cast<size_t>(heldBySite(newcomer.site())) && held * _holdingSites > capacity;
}

void ConnectionBudget::hold(const std::string& client, const std::string& site, Clock::time_point now) {
    // The part given back with the place is taken whole, as when the
    // connection ends badly (endedBadly): cut at none, a newcomer let in on it
    // meanwhile would leave the client a part it never gave back.
    std::lock_guard<std::mutex> lock(_capMutex);
    Usage& held = usage(_clients, client, _clientRate, now);
    // No cap or rate test here: held may pass the cap and tokens fall below 0.
    ++held.held;
    held.tokens -= 1;
    // IPv4: the client is the site, so its own count marks a holding site.
    if (site == client) {
        siteHolds(held.held, +1);
        return;
    }
    Usage& together = usage(_sites, site, _siteRate, now);
    ++together.held;
    together.tokens -= 1;
    siteHolds(together.held, +1);
}

void ConnectionBudget::endedBadly(const std::string& client, const std::string& site, Clock::time_point now) {
    // The part given back with the place is taken whole, also when a
    // newcomer was let in on it meanwhile: the client (and the site) owes it
    // then, below none, and its newcomers wait until it has earned it. Cut at
    // none, the part would be lost whenever the newcomer came first.
    std::lock_guard<std::mutex> lock(_capMutex);
    Usage& held = usage(_clients, client, _clientRate, now);
    held.tokens -= 1;
    if (site == client) return;
    Usage& together = usage(_sites, site, _siteRate, now);
    together.tokens -= 1;
}

void ConnectionBudget::release(const std::string& client, const std::string& site, bool giveBack) {
    std::lock_guard<std::mutex> lock(_capMutex);
    const auto free = [giveBack](std::unordered_map<std::string, Usage>& all, const std::string& key,
                                 const Rate& rate) {
        auto found = all.find(key);
        if (found == all.end()) return -1;
        // Capped at the burst, so a give-back never lifts tokens past atOnce.
        if (giveBack) found->second.tokens = std::min(rate.atOnce, found->second.tokens + 1);
        return --found->second.held;
    };
    const int byClient = free(_clients, client, _clientRate);
    // The site's new hold, or the client's for IPv4, decides whether a holding site goes away.
    siteHolds(site != client ? free(_sites, site, _siteRate) : byClient, -1);
}

void ConnectionBudget::forget(Clock::time_point now) {
    const int64_t at = now.time_since_epoch().count();
    int64_t due = _nextForget.load(std::memory_order_relaxed);
    // The first call always passes, due starting at the lowest int64; the compare-exchange lets
    // one of several racing threads move due a second on and sweep.
    if (at < due ||
        !_nextForget.compare_exchange_strong(due, (now + std::chrono::seconds(1)).time_since_epoch().count())) {
        return;
    }
    std::lock_guard<std::mutex> lock(_capMutex);
    const auto sweep = [now](std::unordered_map<std::string, Usage>& all, const Rate& rate) {
        for (auto it = all.begin(); it != all.end();) {
            it->second.refill(now, rate);
            // Entries holding connections or owing tokens stay, so a debt is not wiped by
            // forgetting.
            const bool forgotten = it->second.held <= 0 && it->second.tokens >= rate.atOnce;
            it = forgotten ? all.erase(it) : std::next(it);
        }
    };
    sweep(_clients, _clientRate);
    sweep(_sites, _siteRate);
}

size_t ConnectionBudget::remembered() {
    std::lock_guard<std::mutex> lock(_capMutex);
    return _clients.size() + _sites.size();
}

ConnectionBudget::Room ConnectionBudget::makeRoom(LoopRooms& here) {
    for (int kind = 0; kind < LoopRooms::kKinds; ++kind) {
        // Kind outranks locality: kinds go in enum order, so a Closing connection on another loop
        // goes before an Idle one here.
        if (here.size(kind) > 0) return {Room::Here, kind};
        LoopRooms* most = nullptr;
        size_t mostCount = 0;
        for (LoopRooms* other : _loops) {
            if (other == &here) continue;
            const size_t count = other->size(kind);
            if (count > mostCount) {
                most = other;
                mostCount = count;
            }
        }
        if (most) {
            // Counted before the wake, so the woken loop finds it in asked().
            most->_asked.fetch_add(1);
            most->_wake();
            return {Room::Elsewhere, kind};
        }
    }
    return {};
}

bool ConnectionBudget::anyToClose() const {
    for (const LoopRooms* loop : _loops) {
        if (firstKind(*loop) != LoopRooms::kNone) return true;
    }
    return false;
}

int ConnectionBudget::firstKind(const LoopRooms& here) const {
    for (int kind = 0; kind < LoopRooms::kKinds; ++kind) {
        if (here.size(kind) > 0) return kind;
    }
    return LoopRooms::kNone;
}

size_t ConnectionBudget::asked(LoopRooms& rooms) {
    // Reads and clears in one step, so each request is seen once while others keep adding.
    return rooms._asked.exchange(0);
}

void ConnectionBudget::roomMade(LoopRooms& by) {
    for (LoopRooms* other : _loops) {
        if (other != &by) other->_wake();
    }
}

void ConnectionBudget::report(Clock::time_point now) {
    const int64_t at = now.time_since_epoch().count();
    int64_t due = _nextReport.load(std::memory_order_relaxed);
    if (at < due) return;
    bool any = false;
    for (const auto& count : _madeCounts) any = any || count.load(std::memory_order_relaxed) > 0;
    // Nothing counted leaves the due time unmoved, so the first event after a quiet spell is
    // reported at once.
    if (!any) return;
    const int64_t next = (now + kReportInterval).time_since_epoch().count();
    if (!_nextReport.compare_exchange_strong(due, next)) return;
    size_t counts[kMadeKinds];
    for (int k = 0; k < kMadeKinds; ++k) counts[k] = _madeCounts[k].exchange(0);
    const int64_t since = _lastReport.exchange(at);
    const double seconds = std::chrono::duration<double>(Clock::duration(at - since)).count();
    // What happened: the system's descriptors ran out, the budget is full, or
    // only newcomers over their rate came (the budget need not be full then).
    bool roomWanted = counts[NoDescriptor] > 0 || counts[TurnedAway] > 0;
    // ClosedClosing through ClosedOverShare: any connection closed for room.
    for (int k = ClosedClosing; k <= ClosedOverShare; ++k) roomWanted = roomWanted || counts[k] > 0;
    const char* what = counts[NoDescriptor] > 0 ? "the system's descriptors ran out below the connection budget"
                       : roomWanted ? "new connections fill the connection budget"
                                    : "newcomers opened connections faster than their client or site may, with a "
                                      "connection budget";
    char text[640];
    std::snprintf(text, sizeof text,
                  "velloria-server: %s of %zu (%zu open); in the last %.0f s, to make room, %zu idle, %zu closing, "
                  "%zu slow to send their request, %zu stalled on a reply and %zu of a site holding more than its "
                  "share were closed; %zu newcomers opening connections faster than their client or site may were "
                  "refused; %zu newcomers were turned away (503) with nothing to close; %zu accepts found no "
                  "descriptor left",
                  what, _budget, open(), seconds, counts[ClosedIdle], counts[ClosedClosing], counts[ClosedSlow],
                  counts[ClosedStalled], counts[ClosedOverShare], counts[OverRate], counts[TurnedAway],
                  counts[NoDescriptor]);
    _log(text);
}

bool ConnectionBudget::fallenFromPeak() {
    size_t peak = _peakOpen.load(std::memory_order_relaxed);
    const size_t now = open();
    // Example: a peak of 300 with 150 open passes, 151 does not; a peak under 256 never does.
    if (peak < kTrimPeak || now > peak / 2) return false;
    // Lowering the peak to now means the next true needs another halving or a new peak from
    // seat().
    return _peakOpen.compare_exchange_strong(peak, now);
}

std::string ConnectionBudget::client(const std::string& address) {
    in_addr ipv4{};
    if (inet_pton(AF_INET, address.c_str(), &ipv4) == 1) return address;
    in6_addr ipv6{};
    if (inet_pton(AF_INET6, address.c_str(), &ipv6) != 1) return address;
    char text[INET6_ADDRSTRLEN] = "";
    if (IN6_IS_ADDR_V4MAPPED(&ipv6)) {
        inet_ntop(AF_INET, &ipv6.s6_addr[12], text, sizeof text);
        return text;
    }
    // Zeroing the last 8 bytes keeps the top 64 bits, so one /64 maps to one key; site() keeps 48
    // bits likewise.
    std::memset(&ipv6.s6_addr[8], 0, 8);
    inet_ntop(AF_INET6, &ipv6, text, sizeof text);
    return std::string(text) + "/64";
}

std::string ConnectionBudget::site(const std::string& address) {
    in6_addr ipv6{};
    if (inet_pton(AF_INET6, address.c_str(), &ipv6) != 1 || IN6_IS_ADDR_V4MAPPED(&ipv6)) return client(address);
    std::memset(&ipv6.s6_addr[6], 0, 10);
    char text[INET6_ADDRSTRLEN] = "";
    inet_ntop(AF_INET6, &ipv6, text, sizeof text);
    return std::string(text) + "/48";
}

size_t ConnectionBudget::budget(size_t descriptorLimit, size_t inUse, size_t descriptorsToOpen) {
    const size_t kept = inUse + descriptorsToOpen + 64;
    // Limit 1024, 10 in use and 20 to open: 94 kept, 930 left; with those counts a limit of 110 or
    // less falls to the floor of 16.
    return descriptorLimit > kept + 16 ? descriptorLimit - kept : 16;
}

size_t ConnectionBudget::budgetNow(size_t descriptorsToOpen) {
    rlimit files{};
    if (getrlimit(RLIMIT_NOFILE, &files) != 0 || files.rlim_cur == RLIM_INFINITY) return 1u << 20;
    size_t inUse = 0;
    if (DIR* folder = opendir("/proc/self/fd")) {
        while (readdir(folder)) ++inUse;
        closedir(folder);
    }
    return budget(files.rlim_cur, inUse, descriptorsToOpen);
}

}  // namespace velloria
