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
// more, so that the line empties as fast as the workers go.
//
// It also counts the workers that are idle and those woken that have not run
// yet, and says after each step how many idle ones to wake: whenever a
// request may be taken while a worker is idle, one is woken for it, or one
// woken already is on its way. A request put in the line from outside wakes
// one when it may be taken now and no woken one is on its way; beside one on
// its way it wakes nobody. A worker that finishes takes from the line next
// itself; a finish may make several requests takeable at once (room under
// the cap on requests waiting outside, its site's own request held by its
// share until now, a worker free beyond those kept for sites that hold none,
// or its site leaving and the others' shares growing), and every worker that
// takes a request, woken or finishing, wakes one more when something else may
// still be taken and no other woken one is on its way. So, but at the stop
// and the end, one woken worker at a time is on its way, and it passes on
// what is left: on a busy CPU it waits for a core while the workers that
// finish take the requests first, and more wake-ups beside it mostly found
// nothing to take and took the cores of the gate's loops, which read the
// requests. No request that a worker may take waits for an event that has
// nothing to do with it, and an idle worker is woken only when a request may
// be taken (which another worker may take first). It has no thread and no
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

    // The steps below that give a count give the number of idle workers to
    // wake, counted woken from then on.

    // Puts a whole request in the line, behind the other requests of its
    // site. One put there from outside wakes an idle worker when it may be
    // taken now and no woken worker is on its way, which takes it or passes
    // it on (next). One put there by a worker (its connection's next) wakes
    // nobody: that worker finishes and takes from the line right after.
    size_t submit(LineJob job, bool byWorker);

    // On a free worker: it has finished with `done` (none when it has just
    // started, or was woken and took its wake-up), and takes the next
    // request it may into `job`; `count` idle workers are to be woken. Idle:
    // it is counted idle, and waits for a wake-up (takeWake).
    Next next(const Done* done, LineJob* job, size_t* count);

    // On an idle worker that runs again: whether a wake-up was left for an
    // idle worker, which it takes (false after a wake with none).
    bool takeWake();

    // SiteLine::mayKeepOn, under SiteLine's lock.
    bool mayKeepOn(const std::string& site, bool outside) const;

    SiteLoad load(const std::string& site) const;

    // The gate stops: no site is held to a share, nor requests waiting
    // outside to their part of the workers, any more.
    size_t stopping();
    // The workers answer what is in the line, then end: every idle worker is
    // woken, and once the line is empty so is every one idle then.
    size_t ending();

    // The waiting request of the next site in turn that is within its share,
    // its first that may be answered now (one that waits outside only while
    // fewer than mostWaitingOutside are answered), handed to a worker; false
    // when there is none.
    bool take(LineJob* job);

    // Requests in the line.
    size_t waiting() const { return _waiting; }
    size_t workers() const { return _workerCount; }
    // Workers idle and not woken, and woken that have not run yet.
    size_t idle() const { return _idle; }
    size_t woken() const { return _woken; }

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
    // Whether a free worker may take a waiting request now: take, without
    // taking.
    bool anyTakeable() const;
    // A worker has finished with a request from `site`, which waited outside
    // or not.
    void finished(const std::string& site, bool waitedOutside);
    // Wakes up to `count` idle workers; how many.
    size_t wake(size_t count);

    size_t _workerCount;
    bool _fairShare;
    std::unordered_map<std::string, Asker> _askers;
    std::deque<std::string> _turns;  // the sites with requests waiting, in turn
    size_t _waiting = 0;             // requests in the line
    size_t _idle = 0;                // workers waiting for a request, not woken
    size_t _woken = 0;               // workers woken that have not run yet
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
    // Workers idle and not woken: a test begins once every worker is, so
    // that each takes a request only when the line wakes it.
    size_t idle();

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
    // Wakes as many idle workers as the rule counted woken.
    void wake(size_t count);

    const size_t _workerCount;
    const std::function<void(LineJob&&)> _answer;
    std::vector<std::thread> _workers;

    std::mutex _mutex;
    std::condition_variable _changed;
    LineRule _rule;
    std::atomic<size_t> _waitingNow{0};  // the rule's waiting requests, read without the lock
};

}  // namespace velloria
