#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

namespace velloria {

class GateConnection;

// A whole request waiting in the line for a worker.
struct LineJob {
    GateConnection* connection = nullptr;
    // The connection's site, which lives as long as the connection.
    const std::string* site = nullptr;
    std::string request;
    bool last = false;  // the connection's last: it is closed after the reply
    // When it had come whole.
    std::chrono::steady_clock::time_point came;
    // Answering it may wait on something outside the process (the
    // database): such requests hold at most mostWaitingOutside workers
    // while the gate runs.
    bool waitsOutside = false;
};

// The line's rule, apart from the threads: whole requests wait in one queue
// per site (RequestGate::site), and free workers take them from the sites in
// turn. A site holds at most its fair share of the workers; the rest of its
// requests wait, so that one site sending as fast as it can leaves workers
// free for every other. And while no more than a quarter of the workers are
// free, they go only to sites that hold none: requests that are slow to
// answer (the database is slow) from a few sites together would otherwise
// hold every worker. Nor do requests that wait on something outside the
// process (the database) hold more than the workers less that quarter,
// however many sites send them: the rest are there for requests that wait on
// nothing, which go ahead of those of their own site that must wait. Once the
// gate stops, no request is held to a share or to its kind of worker any
// more, so that the line empties as fast as the workers go. It also counts
// the idle workers, and says after each step whom to wake: an idle worker is
// woken only for a request it may take, and one that must wait is taken by a
// worker that finishes and so makes room for it. It has no thread and no
// lock of its own: SiteLine drives it under its lock, and a test may drive it
// step by step.
class LineRule {
  public:
    // The requests of one site that workers have in hand, and those waiting
    // in the line for a worker.
    struct SiteLoad {
        size_t inHand = 0;
        size_t waiting = 0;
        // Its waiting requests wait for one of its own to be answered: it holds
        // all the workers it may hold now (its share, or the free ones are kept
        // for sites that hold none).
        bool atLimit = false;
    };

    // Whom to wake after a step: nobody, one idle worker, or every one.
    enum class Wake { None, One, All };

    // What a free worker does next: answers the request it took, waits idle
    // until it is woken, or ends (the line is ending and empty).
    enum class Next { Took, Idle, End };

    // A request a worker has finished with: its site, and whether it was
    // counted as waiting outside.
    struct Done {
        std::string site;
        bool outside = false;
    };

    // Without `fairShare` no site is held to a share (every client comes
    // through one address: a proxy).
    LineRule(size_t workers, bool fairShare);

    // Puts a whole request in the line, behind the other requests of its
    // site. A worker that puts its connection's next request there takes
    // from the line right after; another is woken only when others wait too.
    Wake submit(LineJob job, bool byWorker);

    // On a worker that has answered `done`: whether that made room for a
    // request waiting outside (finished). `wake` says whom to wake.
    bool finish(const Done& done, Wake* wake);
    // On a free worker: takes the next request it may into `job`. `madeRoom`:
    // the worker made room for a request waiting outside when it finished
    // its last (finish). `wake` says whom to wake besides (it is kept when
    // it says more already).
    Next next(LineJob* job, bool madeRoom, Wake* wake);

    // An idle worker waits for a wake-up (goesIdle), and runs again (awakes).
    void goesIdle() { ++_idle; }
    void awakes() { --_idle; }

    // SiteLine::mayKeepOn, under its lock.
    bool mayKeepOn(const std::string& site, bool outside) const;

    SiteLoad load(const std::string& site) const;

    // The gate stops: no site is held to a share, nor requests waiting
    // outside to their part of the workers, any more.
    Wake stopping();
    // The workers answer what is in the line, then end.
    Wake ending();

    // The waiting request of the next site in turn that is within its share,
    // its first that may be answered now (one that waits outside only while
    // fewer than mostWaitingOutside are answered), handed to a worker; false
    // when there is none.
    bool take(LineJob* job);

    // Requests in the line.
    size_t waiting() const { return _waiting; }
    size_t workers() const { return _workerCount; }

  private:
    // A site with requests in hand or waiting.
    struct Asker {
        std::deque<LineJob> waiting;
        size_t outsideWaiting = 0;  // of those waiting, the ones that wait outside
        size_t inHand = 0;
    };

    // The most workers one site may hold now.
    size_t share() const;
    // Whether a free worker may take the site's next request.
    bool mayTake(const Asker& asker, size_t most) const;
    // Whether as many workers as may answer requests that wait outside do
    // (no longer counted once the gate stops).
    bool outsideFull() const;
    // A worker has finished with a request from `site`, which waited outside
    // or not; whether that made room for a request waiting outside, which as
    // many workers as may answer those held. `wake` is All when the site
    // left and the others' shares grew.
    bool finished(const std::string& site, bool waitedOutside, Wake* wake);

    size_t _workerCount;
    bool _fairShare;
    std::unordered_map<std::string, Asker> _askers;
    std::deque<std::string> _turns;  // the sites with requests waiting, in turn
    size_t _waiting = 0;             // requests in the line
    size_t _idle = 0;                // workers waiting for a request
    size_t _inHandTotal = 0;         // requests that workers have in hand
    size_t _outsideInHand = 0;       // of those, the ones waiting outside
    size_t _outsideWaiting = 0;      // requests in the line that wait outside
    bool _stopping = false;
    bool _ending = false;
};

// The gate's line and its workers: the line's rule (LineRule) under a lock,
// and the worker threads it wakes. The line knows nothing of sockets: a
// worker hands each request it takes to `answer`.
class SiteLine {
  public:
    using SiteLoad = LineRule::SiteLoad;

    // Starts `workers` threads at once. Without `fairShare` no site is held
    // to a share (every client comes through one address: a proxy).
    SiteLine(size_t workers, bool fairShare, std::function<void(LineJob&&)> answer);
    // Ends the workers (endWork).
    ~SiteLine();
    SiteLine(const SiteLine&) = delete;
    SiteLine& operator=(const SiteLine&) = delete;

    // Puts a whole request in the line (LineRule::submit).
    void submit(LineJob job, bool byWorker);

    // On a worker that has just answered a request from `site`, counted as
    // one waiting `outside` or not: whether it may go on with the same
    // connection (wait a moment for its next request, and answer that at
    // once). Only while no request of another site waits that an idle worker
    // will not take, nor (for a worker counted as waiting outside) one that
    // waits for such a worker, and the site is within its share. Requests of
    // the same site wait in the line as they would for a worker.
    bool mayKeepOn(const std::string& site, bool outside);

    SiteLoad load(const std::string& site);

    // The gate stops: no site is held to a share, nor requests waiting
    // outside to their part of the workers, any more, so that the line
    // empties as fast as the workers go.
    void stopping();
    // The workers answer what is in the line, then end.
    void endWork();

    size_t workers() const { return _workerCount; }

    // The most workers one site may hold while `asking` sites have requests
    // in hand or waiting: an even share, and never more than half, so that a
    // newcomer finds a worker free.
    static size_t fairShare(size_t workers, size_t asking);
    // The free workers kept for sites that hold none, when there is a share.
    static size_t reserved(size_t workers);
    // The most workers that answer requests waiting on something outside
    // the process at once: all but a quarter (one at least), or the one
    // there is.
    static size_t mostWaitingOutside(size_t workers);

  private:
    // A worker's life: takes requests from the line in turn and answers them,
    // until the gate stops and the line is empty.
    void work();
    // Wakes whom the rule says.
    void wake(LineRule::Wake whom);

    const size_t _workerCount;
    const std::function<void(LineJob&&)> _answer;
    std::vector<std::thread> _workers;

    std::mutex _mutex;
    std::condition_variable _changed;
    LineRule _rule;
    std::atomic<size_t> _waitingNow{0};  // the rule's waiting requests, read without the lock
};

}  // namespace velloria
