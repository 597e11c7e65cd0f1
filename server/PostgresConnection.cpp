#include "PostgresConnection.h"

#include "Log.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>
#include <thread>
#include <utility>

namespace velloria {

namespace {

// What libpq is given besides the address: a connection attempt gives up on a
// host after 5 s (libpq waits for ever by default), and a connection whose
// database server has not acknowledged what was sent for 5 s is broken (a
// host gone dark while a statement was on its way, which the system would
// otherwise give up on only after some 15 minutes).
constexpr const char* kConnectTimeoutSeconds = "5";
constexpr const char* kUnacknowledgedMs = "5000";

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

bool succeeded(const PGresult* result) {
    const ExecStatusType status = PQresultStatus(result);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
}

// Waits on `changed` until `done` or `deadline` (which may be the latest time
// there is); whether `done`.
template <class Done>
bool waitUntil(std::condition_variable& changed, std::unique_lock<std::mutex>& lock,
               std::chrono::steady_clock::time_point deadline, Done done) {
    if (deadline == std::chrono::steady_clock::time_point::max()) {
        changed.wait(lock, done);
        return true;
    }
    return changed.wait_until(lock, deadline, done);
}

}  // namespace

PostgresConnection::PostgresConnection(pg_conn* connection) : _conn(connection) {
    // What the database server says besides its replies (a warning as it
    // shuts down, say) goes to the server's log; libpq would print it to
    // standard error on its own.
    PQsetNoticeProcessor(
        _conn, [](void*, const char* message) { logLine("velloria-server: postgresql: " + oneLine(message)); },
        nullptr);
    // Statements are sent without waiting for the socket; finish() waits, for
    // as long as the deadline allows.
    PQsetnonblocking(_conn, 1);
}

PostgresConnection::~PostgresConnection() {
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
    finish(PQsendPrepare(_conn, name, sql, parameters, nullptr), name);
}

void PostgresConnection::exec(const char* sql) {
    finish(PQsendQuery(_conn, sql), sql);
}

std::unique_ptr<PostgresConnection::Result> PostgresConnection::run(const char* name,
                                                                    const std::vector<std::string>& values) {
    std::vector<const char*> pointers;
    for (const std::string& value : values) pointers.push_back(value.c_str());
    return finish(PQsendQueryPrepared(_conn, name, static_cast<int>(values.size()), pointers.data(), nullptr,
                                      nullptr, 0),
                  name);
}

std::unique_ptr<PostgresConnection::Result> PostgresConnection::finish(int sent, const char* what) {
    if (_broken) throw BrokenConnection(std::string("postgresql: ") + what + ": the connection was closed");
    if (!sent) failed(nullptr, what);
    // What libpq could not send at once goes as the socket takes it.
    for (int flushed = PQflush(_conn); flushed != 0; flushed = PQflush(_conn)) {
        if (flushed < 0) failed(nullptr, what);
        await(POLLIN | POLLOUT, what);
        if (!PQconsumeInput(_conn)) break;
    }
    // Every result of what was sent is taken, so that the connection is
    // ready for the next statement; the first failure is the answer.
    PGresult* kept = nullptr;
    for (;;) {
        while (PQisBusy(_conn)) {
            await(POLLIN, what);
            if (!PQconsumeInput(_conn)) break;
        }
        PGresult* next = PQgetResult(_conn);
        if (!next) break;
        if (kept && !succeeded(kept)) {
            PQclear(next);
            continue;
        }
        PQclear(kept);
        kept = next;
    }
    if (!kept || !succeeded(kept)) failed(kept, what);
    return std::make_unique<Result>(kept);
}

void PostgresConnection::await(short events, const char* what) {
    pollfd socket{PQsocket(_conn), events, 0};
    if (socket.fd < 0) failed(nullptr, what);
    for (;;) {
        int timeout = -1;
        if (_deadline != Clock::time_point::max()) {
            const auto left = _deadline - Clock::now();
            if (left <= Clock::duration::zero()) break;
            // Rounded up, so that a wait never ends just before the deadline.
            timeout = static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(left).count());
        }
        const int ready = ::poll(&socket, 1, timeout);
        if (ready > 0) return;
        if (ready < 0 && errno != EINTR) break;
    }
    _broken = true;
    throw NoAnswer(std::string("postgresql: ") + what + ": no answer by the request's deadline");
}

void PostgresConnection::failed(pg_result* result, const char* what) {
    const std::string reason = oneLine(PQerrorMessage(_conn));
    const bool ends = PQstatus(_conn) != CONNECTION_OK || !result || endsTheConnection(result);
    PQclear(result);
    if (ends) {
        _broken = true;
        throw BrokenConnection("postgresql: " + std::string(what) + ": " + reason);
    }
    throw DatabaseError("postgresql: " + std::string(what) + ": " + reason);
}

PostgresConnection::Transaction::Transaction(PostgresConnection& connection) : _connection(connection) {
    _connection.exec("BEGIN");
}

PostgresConnection::Transaction::~Transaction() {
    if (_done || _connection.broken()) return;
    // A rollback that finds no answer by the deadline leaves the connection
    // broken, to be closed: the server then rolls back itself.
    try {
        _connection.exec("ROLLBACK");
    } catch (const DatabaseError&) {
    }
}

void PostgresConnection::Transaction::commit() {
    _connection.exec("COMMIT");
    _done = true;
}

PostgresConnector::PostgresConnector(const std::string& uri, std::string description, size_t limit, Ready ready)
    : _description(std::move(description)), _limit(limit < 1 ? 1 : limit), _ready(ready) {
    // Earlier keywords give way to later ones, and those of the address come
    // last: it may set every default otherwise.
    for (const auto& [keyword, value] : defaults()) {
        _keywords.push_back(keyword);
        _values.push_back(value);
    }
    _keywords.push_back("dbname");
    _values.push_back(uri);
}

const std::vector<std::pair<std::string, std::string>>& PostgresConnector::defaults() {
    static const std::vector<std::pair<std::string, std::string>> options = [] {
        std::vector<std::pair<std::string, std::string>> all;
        // libpq's environment variable, when set, says otherwise too.
        if (!std::getenv("PGCONNECT_TIMEOUT")) all.emplace_back("connect_timeout", kConnectTimeoutSeconds);
        all.emplace_back("tcp_user_timeout", kUnacknowledgedMs);
        return all;
    }();
    return options;
}

std::unique_ptr<PostgresConnection> PostgresConnector::connect(Clock::time_point deadline) {
    auto attempt = std::make_shared<Attempt>();
    std::unique_lock<std::mutex> lock(_mutex);
    if (!waitUntil(_changed, lock, deadline, [this] { return _going < _limit; })) {
        throw DatabaseUnavailable("postgresql: connect to " + _description + ": " + std::to_string(_going) +
                                  " earlier attempts are still going on");
    }
    ++_going;
    try {
        std::thread([self = shared_from_this(), attempt] { self->attempt(attempt); }).detach();
    } catch (const std::system_error& error) {
        --_going;
        throw DatabaseUnavailable("postgresql: connect to " + _description + ": " + error.what());
    }
    if (!waitUntil(_changed, lock, deadline, [&] { return attempt->ended; })) {
        // The attempt goes on; what it makes goes to the pool.
        attempt->abandoned = true;
        throw DatabaseUnavailable("postgresql: connect to " + _description +
                                  ": no connection by the request's deadline");
    }
    lock.unlock();
    return readied(attempt->made, deadline);
}

std::unique_ptr<PostgresConnection> PostgresConnector::readied(pg_conn* made, Clock::time_point deadline) {
    if (!made || PQstatus(made) != CONNECTION_OK) {
        const std::string reason = made ? oneLine(PQerrorMessage(made)) : "out of memory";
        PQfinish(made);
        throw DatabaseUnavailable("postgresql: connect to " + _description + ": " + reason);
    }
    std::unique_ptr<PostgresConnection> connection;
    try {
        connection = std::make_unique<PostgresConnection>(made);
    } catch (...) {
        PQfinish(made);
        throw;
    }
    connection->answerBy(deadline);
    try {
        _ready(*connection);
    } catch (const BrokenConnection& broken) {
        throw DatabaseUnavailable(broken.what());
    }
    return connection;
}

void PostgresConnector::adoptInto(Pool* pool) {
    std::lock_guard<std::mutex> lock(_mutex);
    _pool = pool;
}

void PostgresConnector::attempt(const std::shared_ptr<Attempt>& attempt) {
    std::vector<const char*> keywords;
    std::vector<const char*> values;
    for (size_t i = 0; i < _keywords.size(); ++i) {
        keywords.push_back(_keywords[i].c_str());
        values.push_back(_values[i].c_str());
    }
    keywords.push_back(nullptr);
    values.push_back(nullptr);
    PGconn* made = PQconnectdbParams(keywords.data(), values.data(), 1);
    bool abandoned = false;
    {
        std::lock_guard<std::mutex> lock(_mutex);
        abandoned = attempt->abandoned;
        attempt->made = made;
        attempt->ended = true;
        if (!abandoned) --_going;
    }
    _changed.notify_all();
    if (!abandoned) return;
    adopt(made);
    {
        std::lock_guard<std::mutex> lock(_mutex);
        --_going;
    }
    _changed.notify_all();
}

void PostgresConnector::adopt(pg_conn* made) {
    std::unique_ptr<PostgresConnection> connection;
    try {
        connection = readied(made, Clock::now() + kDatabaseWait);
    } catch (...) {
        return;
    }
    std::lock_guard<std::mutex> lock(_mutex);
    if (_pool) _pool->adopt(connection);
    // Not taken: closed as it goes, without waiting on the network.
}

}  // namespace velloria
