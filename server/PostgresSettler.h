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
// sent on a thread of its own; its answer is taken, and a transaction the
// work left open rolled back. A connection whose statement a cancel request
// was sent for serves again only once that request has ended and a round
// trip has shown that no cancel is pending on its backend
// (PostgresConnection::takeLateCancel): a cancel that reached it after the
// statement had ended would end the next work's. Then the connection goes
// back to the pool's idle ones. Until then the pool counts it and hands it to
// nobody, so the backends the server holds stay within its connections, and
// a request is given a connection that serves at once, or a new one while the
// pool has room.
//
// A connection whose answer has not come kHoldAfter after the database took
// the cancel of its statement (kDatabaseWait after it was given up, when no
// cancel was taken: its backend, or its host, stopped answering, and a cancel
// does not end a backend that is frozen) is no longer counted by the pool, so
// that the requests are served on new connections, however often that
// happens. It is counted by the connector instead, in the place of an
// attempt (PostgresConnector::hold), and kept open until it is ready again,
// or it breaks (the connections' TCP keepalives end one whose host is gone).
// When the connector has no room for it, the connection kept longest is
// closed to make some, or this one when every place is an attempt's.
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
    // unanswered before the pool stops counting it (one whose cancel was not
    // taken: kDatabaseWait after it was given up).
    static constexpr std::chrono::seconds kHoldAfter{1};

    // A cancel request is begun only while fewer than kCancelsAtOnce are in
    // their first kCancelWait, and no more than kCancelsHeld begun before are
    // still on their way: each is a socket and a thread, which a host that
    // takes the request and answers nothing (a proxy whose database went
    // silent) holds as long as it keeps the connection. So a host that holds
    // some switches cancelling off for none but itself, and the requests on
    // their way are kCancelsAtOnce + kCancelsHeld at most: once that many are
    // held, no more are sent until one ends.
    static constexpr size_t kCancelsAtOnce = 4;
    static constexpr size_t kCancelsHeld = 4;

    // `description` names the database in the log. The pool outlives the
    // settler.
    PostgresSettler(std::shared_ptr<PostgresConnector> connector, Pool& pool, std::string description);
    // Cancels what still runs and closes every connection it holds: it
    // returns once the connection being readied, if any, has been given half
    // a second at most, and the cancel requests on their way kCancelWait at
    // most (what they wait for then goes on without the settler).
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
        PostgresConnection& connection() { return lease ? **lease : *loose; }
        Cancel cancelState(Clock::time_point now) const;
        // When the pool stops counting it, should its answer not have come:
        // kHoldAfter after the database took its cancel, or kDatabaseWait
        // after it was given up.
        Clock::time_point overdueAt() const;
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
    // Stops the pool counting what has gone unanswered kHoldAfter (or
    // kDatabaseWait), and keeps it within the connector's room.
    void hold(std::list<Held>& held);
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
    // When its end began (the last tries of the cancels go from then).
    Clock::time_point _endingSince = Clock::time_point::max();
};

}  // namespace velloria
