#pragma once

#include "ConnectionPool.h"
#include "Database.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

struct pg_cancel;
struct pg_conn;
struct pg_result;

namespace velloria {

// A connection that broke (the database server ended it, or the network):
// the pool drops it, and repeatable work runs again.
class BrokenConnection : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

// The database did not answer by the deadline of the work: the request gets
// 503. The connection stays open, and its answer is taken before its next
// statement (PostgresConnection::unanswered).
class NoAnswer : public DatabaseUnavailable {
  public:
    using DatabaseUnavailable::DatabaseUnavailable;
};

// One libpq connection, used by one thread at a time. Every statement is
// sent without blocking and its results are waited for until the connection's
// deadline (answerBy): a database server that accepts connections and never
// answers, or a host gone silent, holds the work up until then and no longer.
//
// A statement whose answer did not come by then is not abandoned with its
// connection: closing it would leave its backend running on the database
// server (one waiting for a lock, or for a standby at its commit, notices its
// client has gone only when it ends), holding a connection slot and its
// locks, while a new connection took its place. The connection says so
// (State::AnswerToCome), and PostgresSettler cancels the statement, takes its
// answer and rolls back what it left open before the connection serves again.
// While the work has a deadline, the session also has a bound of its own on
// the database server (boundStatements), which ends a statement there after
// kDatabaseWait should its cancel not reach it.
class PostgresConnection {
  public:
    using Clock = std::chrono::steady_clock;

    // A statement of the server's, prepared on a connection under its name
    // the first time it runs there. Its texts are literals, which live as
    // long as the program.
    struct Statement {
        const char* name;
        const char* sql;
        int parameters;
    };

    // What the connections to one database learn of it and share: the
    // settings of boundStatements that it refuses (a server whose system
    // cannot look at a client's socket refuses client_connection_check_interval),
    // each told in the log once and never sent again.
    struct Refusals {
        explicit Refusals(std::string description) : description(std::move(description)) {}
        const std::string description;
        std::atomic<bool> statementTimeout{false};
        std::atomic<bool> clientCheck{false};
        // Whether it did not tell a backend who it is (identify()).
        std::atomic<bool> identity{false};
    };

    // A backend on the database server as it tells it itself: its process
    // number and when it started, in microseconds since the epoch. The two
    // name it alone among the backends that ever ran on that server, and no
    // backend on another server (behind the same address) that may have the
    // same number.
    struct Backend {
        int pid = 0;
        int64_t started = 0;
    };

    // Where a connection stands between two works, which says what is done
    // with it (PostgresDatabase::giveBack).
    enum class State {
        // It may serve the next work.
        Ready,
        // A statement's answer did not come by its deadline: the statement
        // may still run on the database server.
        AnswerToCome,
        // Work left a transaction open (its rollback was not sent by its
        // deadline).
        TransactionOpen,
        // It broke: it may not be used again.
        Broken,
    };

    // Takes a connection libpq has made (CONNECTION_OK), to the database
    // whose refusals it shares.
    PostgresConnection(pg_conn* connection, std::shared_ptr<Refusals> refusals);
    // Without waiting on the network (what libpq could not send of a
    // statement given up is dropped; the database server ends that statement
    // once it finds its client gone).
    ~PostgresConnection();
    PostgresConnection(const PostgresConnection&) = delete;
    PostgresConnection& operator=(const PostgresConnection&) = delete;

    // A result that is freed with the object.
    class Result {
      public:
        explicit Result(pg_result* result) : _result(result) {}
        ~Result();
        Result(const Result&) = delete;
        Result& operator=(const Result&) = delete;
        int rows() const;
        std::string text(int row, int column) const;
        int64_t integer(int row, int column) const { return std::stoll(text(row, column)); }
        int64_t affected() const;

      private:
        pg_result* _result;
    };

    // Until when statements wait for their results (the latest time there
    // is: as long as they take). `within` tells the deadline in the message
    // of a statement that did not get its answer by then.
    void answerBy(Clock::time_point deadline, std::string within = "by the request's deadline") {
        _deadline = deadline;
        _within = std::move(within);
    }
    State state() const;
    // Whether the connection broke: it may not be used again, nor given back
    // to the pool.
    bool broken() const { return _broken; }
    // Whether a statement's answer did not come by its deadline.
    bool unanswered() const { return _unanswered; }
    // The process of its backend on the database server, as it was told when
    // the connection was made (what the cancel request names), and the server
    // (host, address and port) it is on.
    int backend() const;
    // Asks its backend who it is, once, within the deadline, so that it may be
    // ended on the database from another connection should its statement go
    // on after its cancel (endBackends()). Throws BrokenConnection, or
    // DatabaseUnavailable when no answer came by the deadline (it is asked
    // again by the next work); a database that does not tell leaves it
    // unknown, told once in the log.
    void identify();
    // Its backend as identify() was told; nullopt while unknown.
    const std::optional<Backend>& identity() const { return _identity; }
    std::string server() const;
    // Its socket, to wait on for the answer to come (-1 when it has none).
    int socket() const;
    // Without waiting: reads what the database server sent, and whether the
    // answer of the statement given up is whole now. Throws BrokenConnection.
    bool answerCame();
    // Readies the connection for new work, within the deadline: takes the
    // answer of a statement given up before, and rolls back a transaction
    // that work left open. Throws NoAnswer when that answer or the
    // rollback's does not come by then.
    void settle();
    // Waits, within the deadline, for the answer of the statement given up
    // before, and throws as a statement that failed when it failed.
    void answer();

    // The protocol's request to cancel what the connection's backend runs:
    // the backend's process number with its secret key, sent on a connection
    // of its own to the address this one reached. It ends no other session's
    // statement, whatever database server answers at that address (the key
    // must match), and needs no right of the role's.
    class CancelRequest {
      public:
        CancelRequest(pg_cancel* cancel, int backend) : _cancel(cancel), _backend(backend) {}
        ~CancelRequest();
        CancelRequest(const CancelRequest&) = delete;
        CancelRequest& operator=(const CancelRequest&) = delete;

        int backend() const { return _backend; }
        // Sends it, on any thread, and waits until the database server has
        // taken it, which it does only once the backend has been told: whether
        // it was sent, with libpq's reason in `why` when not. The wait is
        // bounded by the connection's tcp_user_timeout and keepalives alone,
        // so that a host that takes the connection and answers nothing (a
        // proxy in front of a database gone silent) holds it as long as it
        // keeps the connection open.
        bool send(std::string& why);

      private:
        pg_cancel* _cancel;
        const int _backend;
    };
    // Its cancel request, made now without waiting; nullptr when libpq has
    // none to give (out of memory).
    std::unique_ptr<CancelRequest> cancelRequest() const;
    // After a cancel request was sent: takes a cancel that reached the
    // backend after the statement it was meant for had ended, so that it ends
    // no statement of the next work. A statement of its own, within the
    // deadline, which such a cancel ends, or which shows that none is pending
    // (the request was taken, so the backend was told before this is sent).
    // Throws as exec() does, NoAnswer when the answer does not come by the
    // deadline.
    void takeLateCancel();

    // Ends those of `backends` that this connection's database server runs
    // (pg_terminate_backend, each found by its process number and its start,
    // so that no other session is ever reached) and returns the numbers of
    // those it found and ended; within the deadline. Throws as exec() does.
    // Ending a backend needs no right beyond the role's for the role's own
    // sessions.
    std::vector<int> endBackends(const std::vector<Backend>& backends);

    // The database server's own bound on this session's statements: with
    // `on` it ends a statement that runs longer than kDatabaseWait (as the
    // server's requests wait for no longer), and, on a server of version 14
    // or later, a statement whose client has gone (checked every second);
    // without, neither (the operator's commands wait as long as it takes).
    // A setting the database refuses is gone without, told once in the log
    // and never sent again by any connection to it: what this throws is
    // BrokenConnection, or DatabaseUnavailable (no answer by the deadline).
    void boundStatements(bool on);

    // Runs `sql`, which may be several statements, and returns nothing;
    // `what` names it in messages (the statement's text when not given).
    void exec(const char* sql, const char* what = nullptr);
    // Runs a statement of the server's, prepared on this connection the first
    // time; every value is sent as a parameter.
    std::unique_ptr<Result> run(const Statement& statement, const std::vector<std::string>& values = {});

    // A transaction that rolls back unless committed (by closing the
    // connection instead, when it broke; before the next statement, when its
    // answer did not come).
    class Transaction {
      public:
        explicit Transaction(PostgresConnection& connection);
        ~Transaction();
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit();

      private:
        PostgresConnection& _connection;
        bool _done = false;
    };

  private:
    // Before a statement is sent: throws BrokenConnection on a broken
    // connection, NoAnswer when the deadline has passed (nothing is sent
    // then), and takes the answer of a statement that did not get it by its
    // deadline.
    void beforeSending(const char* what);
    // Waits until the statement just sent (`sent`: whether libpq took it) is
    // answered, and returns its result: the first that failed, or the last.
    // Throws BrokenConnection or DatabaseError as failed() does (a failure
    // whose SQLSTATE is `allowed` counts as success), NoAnswer at the
    // deadline.
    std::unique_ptr<Result> finish(int sent, const char* what, const char* allowed = nullptr);
    // Sends what libpq holds, and takes every result of what was sent; the
    // first that failed, or the last (nullptr when none came).
    pg_result* results(const char* what);
    // Waits until the socket is ready for `events`, until the deadline.
    void await(short events, const char* what);
    [[noreturn]] void failed(pg_result* result, const char* what);
    // Sets one of the session's settings, unless the database refused it.
    void set(const char* name, int64_t value, std::atomic<bool>& refused);
    // Runs `ask`, whose refusal by the database fails no work: a broken
    // connection, or no answer, is thrown; a refusal is told once in the log
    // (the database's description, `told`, and the refusal), `refused` set.
    template <class Ask>
    void unlessRefused(std::atomic<bool>& refused, const std::string& told, Ask ask);

    pg_conn* _conn;
    Clock::time_point _deadline = Clock::time_point::max();
    std::string _within;
    bool _broken = false;
    bool _unanswered = false;
    // The statement that went unanswered.
    std::string _unansweredWhat;
    std::shared_ptr<Refusals> _refusals;
    // Whether the session has the bound (unknown at first, and after the
    // statement that sets it went unanswered).
    std::optional<bool> _bounded;
    std::optional<Backend> _identity;
    bool _identified = false;
    // The statements prepared on it, by their names' addresses (each
    // Statement's name is a literal).
    std::unordered_set<const char*> _prepared;
};

// Makes PostgreSQL connections for an address, each as libpq makes it (the
// hosts of the address in turn, each for its connect_timeout), on a thread of
// its own: a request waits for its connection only until its deadline,
// whatever holds the attempt up (a name lookup, a host that does not answer).
// An attempt that outlives its request goes on, and the connection it makes
// goes to the pool given (adoptInto) for the next request, or is closed when
// the pool has no room or is gone. At most `limit` attempts go on at once,
// each with a socket, and only one while the last attempt made none (the
// database is down or does not answer: attempts the database server never
// took up would otherwise pile up in its queue, for it to go through when
// it answers again); the rest wait for one to end, until their deadline.
// The connections given up on that the pool no longer counts (hold()) take
// the place of attempts: together they stay within `limit`.
// Shared by the attempts' threads, which may outlive the database.
class PostgresConnector : public std::enable_shared_from_this<PostgresConnector> {
  public:
    using Clock = std::chrono::steady_clock;
    using Pool = ConnectionPool<PostgresConnection>;

    // `description` names the database in messages, with no password.
    PostgresConnector(const std::string& uri, std::string description, size_t limit);

    // A connection made by `deadline`; throws DatabaseUnavailable when none
    // could be made or none came by then.
    std::unique_ptr<PostgresConnection> connect(Clock::time_point deadline);
    // Where connections made for requests that stopped waiting go; nullptr
    // when the pool is gone.
    void adoptInto(Pool* pool);

    // Counts a connection whose statement was given up and that the pool
    // stops counting, in the place of an attempt: whether there was room
    // (at most half the limit, so that attempts to replace them go on).
    // release() gives the place back.
    bool hold();
    void release();
    // Counts a connection of the settler's own (one that ends backends) in
    // the place of an attempt, beyond those kept: whether there was room.
    // connectOwn() makes it there (it needs no other place), and
    // releaseOwn() gives the place back.
    bool holdOwn();
    std::unique_ptr<PostgresConnection> connectOwn(Clock::time_point deadline);
    void releaseOwn();

    // The options libpq is given besides the address, which the address (or
    // libpq's environment variables) may set otherwise: a time limit for
    // making a connection, one for data the database server does not
    // acknowledge, and TCP keepalives at short intervals, which end a
    // connection whose host is gone while it waits for an answer. Keyword
    // and value, in turn.
    static const std::vector<std::pair<std::string, std::string>>& defaults();

  private:
    struct Attempt {
        pg_conn* made = nullptr;
        bool ended = false;
        bool abandoned = false;
    };

    // On the attempt's own thread.
    void attempt(const std::shared_ptr<Attempt>& attempt);
    // The connection an attempt `made`; throws DatabaseUnavailable when it was
    // not made (and closes what libpq left).
    std::unique_ptr<PostgresConnection> taken(pg_conn* made);
    // Under _mutex: whether another attempt may begin now.
    bool mayAttempt() const { return _lastFailed ? _going == 0 : hasRoom(); }
    // Under _mutex: whether one more attempt, connection kept or the settler's
    // own fits within the limit.
    bool hasRoom() const { return _going + _held + _own < _limit; }
    std::unique_ptr<PostgresConnection> connect(Clock::time_point deadline, bool own);

    std::vector<std::string> _keywords;
    std::vector<std::string> _values;
    const std::string _description;
    const size_t _limit;
    const std::shared_ptr<PostgresConnection::Refusals> _refusals;

    std::mutex _mutex;
    std::condition_variable _changed;
    size_t _going = 0;
    // Connections given up on, counted here (hold()), and the settler's own
    // (holdOwn()).
    size_t _held = 0;
    size_t _own = 0;
    // Whether the last attempt to end made no connection.
    bool _lastFailed = false;
    Pool* _pool = nullptr;
};

}  // namespace velloria
