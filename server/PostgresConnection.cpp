#include "PostgresConnection.h"

#include "Log.h"

#include <libpq-fe.h>

namespace velloria {

namespace {

// libpq's messages end in a line end, and many span several lines (the reason,
// then a hint or a detail, or one reason per address tried): one failure is
// one line of the server's log, its lines joined with "; ".
std::string oneLine(const std::string& message) {
    std::string line;
    bool broken = false;
    for (char c : message) {
        if (c == '\n' || c == '\r') {
            broken = true;
            continue;
        }
        if (broken && (c == ' ' || c == '\t')) continue;
        if (broken && !line.empty()) line += "; ";
        broken = false;
        line += c;
    }
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.pop_back();
    return line;
}

// Whether an error ended the connection: the server shut down or restarted
// (57P01-57P03), the connection failed (class 08), or libpq failed the
// request itself, with no state from the server (whose errors always carry
// one): it found the connection closed, as after an immediate shutdown, while
// it may still call the connection good.
bool endsTheConnection(const PGresult* result) {
    const char* state = PQresultErrorField(result, PG_DIAG_SQLSTATE);
    if (!state) return PQresultStatus(result) == PGRES_FATAL_ERROR;
    const std::string code = state;
    return code.rfind("08", 0) == 0 || code == "57P01" || code == "57P02" || code == "57P03";
}

}  // namespace

PostgresConnection::PostgresConnection(const std::string& uri, const std::string& description)
    : _conn(PQconnectdb(uri.c_str())) {
    if (!_conn || PQstatus(_conn) != CONNECTION_OK) {
        const std::string reason = _conn ? oneLine(PQerrorMessage(_conn)) : "out of memory";
        PQfinish(_conn);
        throw DatabaseUnavailable("postgresql: connect to " + description + ": " + reason);
    }
    // What the database server says besides its replies (a warning as it
    // shuts down, say) goes to the server's log; libpq would print it to
    // standard error on its own.
    PQsetNoticeProcessor(
        _conn, [](void*, const char* message) { logLine("velloria-server: postgresql: " + oneLine(message)); },
        nullptr);
}

PostgresConnection::~PostgresConnection() {
    PQsetnonblocking(_conn, 1);
    PQfinish(_conn);
}

PostgresConnection::Result::~Result() {
    PQclear(_result);
}

int PostgresConnection::Result::rows() const {
    return PQntuples(_result);
}

std::string PostgresConnection::Result::text(int row, int column) const {
    return PQgetvalue(_result, row, column);
}

int64_t PostgresConnection::Result::affected() const {
    const char* count = PQcmdTuples(_result);
    return count && *count ? std::stoll(count) : 0;
}

void PostgresConnection::prepare(const char* name, const char* sql, int parameters) {
    Result result(PQprepare(_conn, name, sql, parameters, nullptr));
    check(result, PGRES_COMMAND_OK, name, PGRES_COMMAND_OK);
}

void PostgresConnection::exec(const char* sql) {
    Result result(PQexec(_conn, sql));
    check(result, PGRES_COMMAND_OK, sql, PGRES_TUPLES_OK);
}

std::unique_ptr<PostgresConnection::Result> PostgresConnection::run(const char* name,
                                                                    const std::vector<std::string>& values) {
    std::vector<const char*> pointers;
    for (const std::string& value : values) pointers.push_back(value.c_str());
    auto result = std::make_unique<Result>(
        PQexecPrepared(_conn, name, static_cast<int>(values.size()), pointers.data(), nullptr, nullptr, 0));
    check(*result, PGRES_COMMAND_OK, name, PGRES_TUPLES_OK);
    return result;
}

void PostgresConnection::check(const Result& result, int wanted, const char* what, int alsoFine) {
    const ExecStatusType status = PQresultStatus(result.get());
    if (status == wanted || status == alsoFine) return;
    const std::string reason = oneLine(PQerrorMessage(_conn));
    if (PQstatus(_conn) != CONNECTION_OK || endsTheConnection(result.get())) {
        throw BrokenConnection("postgresql: " + std::string(what) + ": " + reason);
    }
    throw DatabaseError("postgresql: " + std::string(what) + ": " + reason);
}

PostgresConnection::Transaction::Transaction(PostgresConnection& connection) : _connection(connection) {
    _connection.exec("BEGIN");
}

PostgresConnection::Transaction::~Transaction() {
    if (!_done) PQclear(PQexec(_connection._conn, "ROLLBACK"));
}

void PostgresConnection::Transaction::commit() {
    _connection.exec("COMMIT");
    _done = true;
}

}  // namespace velloria
