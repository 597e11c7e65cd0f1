#pragma once

#include "Database.h"

#include <cstdint>
#include <memory>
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

// One libpq connection, used by one thread at a time.
class PostgresConnection {
  public:
    // Connects as libpq does, trying each host and address of the URI in
    // turn, each for its connect_timeout; on the calling thread, with no lock
    // held, so that a slow name lookup or a database host that does not
    // answer holds up only the requests that need a new connection. Throws
    // DatabaseUnavailable when no connection can be made; `description`
    // names the database in its message, with no password.
    PostgresConnection(const std::string& uri, const std::string& description);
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
        pg_result* get() const { return _result; }
        int rows() const;
        std::string text(int row, int column) const;
        int64_t integer(int row, int column) const { return std::stoll(text(row, column)); }
        int64_t affected() const;

      private:
        pg_result* _result;
    };

    // Prepares a statement under `name`, with `parameters` parameters.
    void prepare(const char* name, const char* sql, int parameters);
    // Runs `sql`, which may be several statements, and returns nothing.
    void exec(const char* sql);
    // Runs a prepared statement; every value is sent as a parameter.
    std::unique_ptr<Result> run(const char* name, const std::vector<std::string>& values = {});

    // A transaction that rolls back unless committed.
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
    // Throws BrokenConnection when the connection ended, DatabaseError for
    // any other failure, unless the result's status is `wanted` or `alsoFine`.
    void check(const Result& result, int wanted, const char* what, int alsoFine);

    pg_conn* _conn;
};

}  // namespace velloria
