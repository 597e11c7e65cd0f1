#pragma once

#include "ConnectionPool.h"
#include "Database.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct pg_conn;
struct pg_result;

namespace velloria {

// A connection that broke (the database server ended it, or the network):
// the pool drops it, and repeatable work runs again.
class BrokenConnection : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

// The database did not answer by the deadline of the work: the connection is
// closed, and the request gets 503.
class NoAnswer : public DatabaseUnavailable {
  public:
    using DatabaseUnavailable::DatabaseUnavailable;
};

// One libpq connection, used by one thread at a time. Every statement is
// sent without blocking and its results are waited for until the connection's
// deadline (answerBy): a database server that accepts connections and never
// answers, or a host gone silent, holds the work up until then and no longer.
class PostgresConnection {
  public:
    using Clock = std::chrono::steady_clock;

    // Takes a connection libpq has made (CONNECTION_OK).
    explicit PostgresConnection(pg_conn* connection);
    // Without waiting on the network: nothing is left to send between requests.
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
    // is: as long as they take).
    void answerBy(Clock::time_point deadline) { _deadline = deadline; }
    // Whether a statement met the deadline or a broken connection: the
    // connection may not be used again, nor given back to the pool.
    bool broken() const { return _broken; }

    // Prepares a statement under `name`, with `parameters` parameters.
    void prepare(const char* name, const char* sql, int parameters);
    // Runs `sql`, which may be several statements, and returns nothing.
    void exec(const char* sql);
    // Runs a prepared statement; every value is sent as a parameter.
    std::unique_ptr<Result> run(const char* name, const std::vector<std::string>& values = {});

    // A transaction that rolls back unless committed (by closing the
    // connection instead, when it broke).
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
    // Waits until the statement just sent (`sent`: whether libpq took it) is
    // answered, and returns its result: the first that failed, or the last.
    // Throws BrokenConnection or DatabaseError as check() does, NoAnswer at
    // the deadline.
    std::unique_ptr<Result> finish(int sent, const char* what);
    // Waits until the socket is ready for `events`, until the deadline.
    void await(short events, const char* what);
    [[noreturn]] void failed(pg_result* result, const char* what);

    pg_conn* _conn;
    Clock::time_point _deadline = Clock::time_point::max();
    bool _broken = false;
};

// Makes PostgreSQL connections for an address, each as libpq makes it (the
// hosts of the address in turn, each for its connect_timeout), on a thread of
// its own: a request waits for its connection only until its deadline,
// whatever holds the attempt up (a name lookup, a host that does not answer).
// An attempt that outlives its request goes on, and the connection it makes
// goes, its statements prepared, to the pool given (adoptInto) for the next
// request, or is closed when the pool has no room or is gone. At most
// `limit` attempts go on at once, each with a socket; the rest wait for one
// to end, until their deadline. Shared by the attempts' threads, which may
// outlive the database.
class PostgresConnector : public std::enable_shared_from_this<PostgresConnector> {
  public:
    using Clock = std::chrono::steady_clock;
    using Pool = ConnectionPool<PostgresConnection>;
    // Readies a connection made for the pool (prepares the statements), by
    // the connection's deadline.
    using Ready = void (*)(PostgresConnection& connection);

    // `description` names the database in messages, with no password.
    PostgresConnector(const std::string& uri, std::string description, size_t limit, Ready ready);

    // A connection made by `deadline`, readied; throws DatabaseUnavailable
    // when none could be made or none came by then.
    std::unique_ptr<PostgresConnection> connect(Clock::time_point deadline);
    // Where connections made for requests that stopped waiting go; nullptr
    // when the pool is gone.
    void adoptInto(Pool* pool);

    // The options libpq is given besides the address, which the address (or
    // libpq's environment variables) may set otherwise: a time limit for
    // making a connection and one for data the database server does not
    // acknowledge. Keyword and value, in turn.
    static const std::vector<std::pair<std::string, std::string>>& defaults();

  private:
    struct Attempt {
        pg_conn* made = nullptr;
        bool ended = false;
        bool abandoned = false;
    };

    // On the attempt's own thread.
    void attempt(const std::shared_ptr<Attempt>& attempt);
    // The connection an attempt `made`, readied by `deadline`; throws
    // DatabaseUnavailable when it was not made or could not be readied (and
    // closes it).
    std::unique_ptr<PostgresConnection> readied(pg_conn* made, Clock::time_point deadline);
    // A connection made for a request that stopped waiting goes to the pool.
    void adopt(pg_conn* made);

    std::vector<std::string> _keywords;
    std::vector<std::string> _values;
    const std::string _description;
    const size_t _limit;
    const Ready _ready;

    std::mutex _mutex;
    std::condition_variable _changed;
    size_t _going = 0;
    Pool* _pool = nullptr;
};

}  // namespace velloria
