#pragma once

#include "ConnectionPool.h"
#include "PostgresConnection.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace velloria {

// Readies again, on a thread of its own, the connections whose work was given
// up at its deadline (PostgresConnection::State::AnswerToCome, or
// TransactionOpen): what they asked of the database is ended there, not only
// no longer waited for. A statement still running is cancelled at once, by
// the protocol's cancel request (PostgresConnection::CancelRequest: the
// backend's number and secret key, which ends that backend's statement and
// no other session's, whatever server answers at the connection's address),
// sent on a thread of its own. Once that request has ended, the answer is
// taken, a transaction the work left open rolled back, and a round trip
// shows that no cancel is pending on the backend
// (PostgresConnection::takeLateCancel): a cancel that reached it after the
// statement had ended would end the next work's. Then the connection goes
// back to the pool's idle ones. Until then the pool counts it and hands it to
// nobody, so the backends the server holds stay within its connections, and
// a request is given a connection that serves at once, or a new one while the
// pool has room.
//
// A connection whose answer has not come kHoldAfter after the database took
// the cancel of its statement, or kDatabaseWait after it was given up when
// no cancel was taken (the request reached no backend that has its key, a
// host holds it, or none could be sent; the backend, or its host, may have
// stopped answering), is overdue: its backend is ended on the database
// (PostgresConnection::endBackends, pg_terminate_backend on the backend
// found by its process number and its start, from a connection of the
// settler's own in the place of an attempt), and once it has been ended, or
// is not found on the database the address reaches, the pool no longer
// counts the connection, so that the requests are served on new
// connections, however often that happens. So is one whose backend could not
// be looked for within kEndWait after it was overdue (its host is gone, say),
// or whose backend is unknown. It is counted by the connector instead, in
// the place of an attempt (PostgresConnector::hold), and kept open until it
// is ready again, or it breaks (as it does once its backend has ended; the
// connections' TCP keepalives end one whose host is gone). When the connector
// has no room for it, the connection kept longest is closed to make some, or
// this one when every place is an attempt's.
//
// A connection that broke on the way is closed.
class PostgresSettler {
  public:
    using Clock = std::chrono::steady_clock;
    using Pool = ConnectionPool<PostgresConnection>;
    using Lease = Pool::Lease;

    // How long after a cancel request was begun another is sent, when that
    // one could not be sent (while the statement runs and the pool counts its
    // connection); how long a request on its way counts against
    // kCancelsAtOnce; and how long the requests still on their way are
    // waited for as the settler ends.
    static constexpr std::chrono::seconds kCancelWait{1};
    // How long a connection whose statement's cancel the database took may go
    // unanswered before it is overdue (one whose cancel was not taken:
    // kDatabaseWait after it was given up).
    static constexpr std::chrono::seconds kHoldAfter{1};
    // How long after a connection was overdue its backend is looked for on
    // the database, to be ended there, before the pool stops counting it all
    // the same.
    static constexpr std::chrono::seconds kEndWait{kDatabaseWait};

    // A cancel request is begun only while fewer than kCancelsAtOnce are in
    // their first kCancelWait, and fewer than kCancelsAtOnce + kCancelsHeld
    // are on their way in all: each is a socket and a thread, which a host
    // that takes the request and answers nothing (a proxy whose database went
    // silent) holds as long as it keeps the connection. So requests that a
    // host holds stop no others after their first kCancelWait, while they are
    // fewer than kCancelsHeld, and the sockets and threads they hold stay
    // within that bound: once that many are held, none is sent until one ends
    // (the statements given up meanwhile are ended on the database once they
    // are overdue).
    static constexpr size_t kCancelsAtOnce = 4;
    static constexpr size_t kCancelsHeld = 12;

    // `description` names the database in the log. The pool outlives the
    // settler.
    PostgresSettler(std::shared_ptr<PostgresConnector> connector, Pool& pool, std::string description);
    // Cancels what still runs, ends on the database the backends whose
    // statements the cancels did not end, and closes every connection it
    // holds: it returns once the connection being readied, if any, has been
    // given half a second at most, the cancel requests on their way and the
    // answers kCancelWait at most, and the end of those backends kCancelWait
    // at most more (what they wait for then goes on without the settler).
    ~PostgresSettler();
    PostgresSettler(const PostgresSettler&) = delete;
    PostgresSettler& operator=(const PostgresSettler&) = delete;

    // Takes a connection whose work was given up. Returns at once.
    void take(Lease lease);

  private:
    // A cancel request on its way, on a thread of its own, which may outlive
    // the settler.
    struct Sending {
        std::unique_ptr<PostgresConnection::CancelRequest> request;
        Clock::time_point begun;
        // Set by its thread once what follows is.
        std::atomic<bool> ended{false};
        bool sent = false;
        Clock::time_point endedAt;
        std::string why;
    };

    // Where the cancel of a statement given up stands.
    enum class Cancel {
        // None was begun.
        None,
        // The last one begun has not ended, within kCancelWait.
        OnItsWay,
        // The last one begun has not ended, kCancelWait after: a host took
        // it and answers nothing.
        Held,
        // The last one could not be sent.
        NotSent,
        // The database took one: it has told the backend.
        Taken,
    };

    // A look on the database for backends to end, and their end there, on a
    // connection (in a place of the connector's) and a thread of their own,
    // which may outlive the settler.
    struct Ending {
        std::vector<PostgresConnection::Backend> backends;
        Clock::time_point deadline;
        // Set by its thread once what follows is.
        std::atomic<bool> ended{false};
        Clock::time_point endedAt;
        // Whether the look was made, and the process numbers of the backends
        // it found and ended; why not.
        bool looked = false;
        std::vector<int> found;
        std::string why;
    };

    // Where the end on the database of a backend whose statement went on
    // stands.
    enum class End {
        // Not looked for.
        None,
        // Being looked for.
        OnItsWay,
        // Found and ended.
        Ended,
        // Not found on the database the address reaches.
        NotFound,
        // The last look could not be made.
        Failed,
    };

    struct Held {
        // While the pool counts it.
        std::optional<Lease> lease;
        // Once it no longer does.
        std::unique_ptr<PostgresConnection> loose;
        Clock::time_point givenUp;
        // The last cancel request begun for its statement (one is begun
        // only once the one before has ended, and none once one was taken).
        std::shared_ptr<Sending> cancel;
        // Whether the settler has noted how that one ended.
        bool noted = false;
        // Whether its answer had come at the last look.
        bool answered = false;
        // The last look for its backend on the database.
        std::shared_ptr<Ending> ending;
        PostgresConnection& connection() const { return lease ? **lease : *loose; }
        Cancel cancelState(Clock::time_point now) const;
        End endState() const;
        // When it is overdue, should its answer not have come: kHoldAfter
        // after the database took its cancel, or kDatabaseWait after it was
        // given up.
        Clock::time_point overdueAt() const;
        // Whether the pool counts it, and its answer had not come at the last
        // look though it is overdue.
        bool overdue(Clock::time_point now) const { return lease && !answered && now >= overdueAt(); }
    };

    // What a round kept open and closed of what the pool no longer counts,
    // for the log.
    struct Round {
        struct Kept {
            const Held* held;
            int backend;
            End end;
            bool known;
        };
        std::vector<Kept> kept;
        std::vector<int> closed;
    };

    void run();
    // Gives back what is ready again, closes what broke; what stays.
    void settleWhatCame(std::list<Held>& held);
    // Notes the cancel requests that ended, and begins those of the
    // statements still running whose cancel was not taken (all of them when
    // `last`), within kCancelsAtOnce and kCancelsHeld.
    void cancel(std::list<Held>& held, bool last);
    // Sends the cancel request of one's statement, on a thread of its own.
    void beginCancel(Held& held);
    // Begins the end on the database of the backends of the connections
    // overdue, one look at a time.
    void end(std::list<Held>& held, Round& round);
    // Begins a look for `backends`, whose deadline is `deadline`, in a place
    // the caller took among the connector's; nullptr when no thread could
    // be made (the place is given back then).
    std::shared_ptr<Ending> beginEnding(std::vector<PostgresConnection::Backend> backends,
                                        Clock::time_point deadline);
    // Stops the pool counting what is overdue and ended, not found, or looked
    // for long enough, and keeps it within the connector's room.
    void hold(std::list<Held>& held, Round& round);
    // A place among the connector's for one more connection the pool does
    // not count (kept, or the settler's own), the connection kept longest
    // closed to make one when there is none; whether there is one.
    bool place(std::list<Held>& held, Round& round, bool own = false);
    // Closes one the pool no longer counts.
    std::list<Held>::iterator closeKept(std::list<Held>& held, std::list<Held>::iterator which, Round& round);
    void tell(const Round& round);
    // Waits until one of them has something to read, kPoll at most.
    static void await(std::list<Held>& held);
    // A connection ready again: to the pool.
    void giveBack(Held& held);
    // A connection closed.
    void close(Held& held);

    const std::shared_ptr<PostgresConnector> _connector;
    Pool& _pool;
    const std::string _description;
    // The cancel requests begun that had not ended at the last look (their
    // connections may be gone).
    std::vector<std::shared_ptr<Sending>> _sending;

    std::mutex _mutex;
    std::condition_variable _changed;
    std::list<Held> _coming;
    // Set under the mutex; read without it too, as the settler's thread
    // readies connections, to stop at once.
    std::atomic<bool> _ending{false};
    std::thread _thread;

    // The settler's thread alone.
    bool _cancelFailing = false;
    // Whether the requests hosts hold stop more from being sent.
    bool _cancelsStopped = false;
    // Whether cancels the database took were seen to end nothing.
    bool _cancelsEndNothing = false;
    // Whether the last look for backends to end could not be made.
    bool _endFailing = false;
    // The last look begun.
    std::shared_ptr<Ending> _endingNow;
    // When its end began (the last tries of the cancels go from then).
    Clock::time_point _endingSince = Clock::time_point::max();
};

}  // namespace velloria
