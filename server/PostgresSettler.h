#pragma once

#include "ConnectionPool.h"
#include "PostgresConnection.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <list>

namespace velloria {

// Readies again, on a thread of its own, the connections whose work was given
// up at its deadline (PostgresConnection::State::AnswerToCome, or
// TransactionOpen): what they asked of the database is ended there, not only
// no longer waited for. A statement still running is cancelled at once
// (pg_cancel_backend of its backend, sent on a connection of the settler's
// own, which waits kCancelWait at most for its answer), its answer taken, and
// a transaction the work left open rolled back; the connection then goes
// back to the pool's idle ones. Until then the pool counts it and hands it to
// nobody, so the backends the server holds stay within its connections, and
// a request is given a connection that serves at once, or a new one while the
// pool has room.
//
// A connection whose answer has not come kHoldAfter after its statement was
// cancelled (kDatabaseWait after it was given up, when no cancel could be
// sent: its backend, or its host, stopped answering, and a cancel does not
// end a backend that is frozen) is no longer counted by the pool, so that the
// requests are served on new connections, however often that happens. It is
// counted by the connector instead, in the place of an attempt
// (PostgresConnector::hold), and kept open until its answer comes, or it
// breaks (the connections' TCP keepalives end one whose host is gone). When
// the connector has no room for it, the connection kept longest is closed to
// make some, or this one when every place is an attempt's.
//
// A connection that broke on the way is closed.
class PostgresSettler {
  public:
    using Clock = std::chrono::steady_clock;
    using Pool = ConnectionPool<PostgresConnection>;
    using Lease = Pool::Lease;

    // How long the cancel's own statement, or its connection, is waited for.
    static constexpr std::chrono::seconds kCancelWait{1};
    // How long a connection whose statement was cancelled may go unanswered
    // before the pool stops counting it (one whose cancel could not be sent:
    // kDatabaseWait after it was given up).
    static constexpr std::chrono::seconds kHoldAfter{1};

    // `description` names the database in the log. The pool outlives the
    // settler.
    PostgresSettler(std::shared_ptr<PostgresConnector> connector, Pool& pool, std::string description);
    // Cancels what still runs, for kCancelWait at most, and closes every
    // connection it holds.
    ~PostgresSettler();
    PostgresSettler(const PostgresSettler&) = delete;
    PostgresSettler& operator=(const PostgresSettler&) = delete;

    // Takes a connection whose work was given up. Returns at once.
    void take(Lease lease);

  private:
    struct Held {
        // While the pool counts it.
        std::optional<Lease> lease;
        // Once it no longer does.
        std::unique_ptr<PostgresConnection> loose;
        Clock::time_point givenUp;
        bool canceled = false;
        Clock::time_point canceledAt;
        PostgresConnection& connection() { return lease ? **lease : *loose; }
    };

    void run();
    // Gives back what is ready again, closes what broke; what stays.
    void settleWhatCame(std::list<Held>& held);
    // Cancels the statements still running that were not cancelled yet.
    void cancel(std::list<Held>& held, bool last);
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

    std::mutex _mutex;
    std::condition_variable _changed;
    std::list<Held> _coming;
    bool _ending = false;
    std::thread _thread;

    // The settler's thread alone.
    std::unique_ptr<PostgresConnection> _canceller;
    Clock::time_point _noCancellerUntil;
    bool _cancelFailing = false;
};

}  // namespace velloria
