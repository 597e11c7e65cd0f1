#include "PostgresConnection.h"

#include "Log.h"

#include <libpq-fe.h>
#include <poll.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <thread>
#include <utility>

namespace velloria {

namespace {

// What libpq is given besides the address: a connection attempt gives up on a
// host after 5 s (libpq waits for ever by default).
constexpr const char* kConnectTimeoutSeconds = "5";
// And the system looks whether the database host is still there once a
// connection has been quiet for 10 s, every 5 s, three times: a connection
// that waits for an answer and has nothing of its own to send (whose host
// crashed, or was cut off, while its statement ran) breaks 25 s after it last
// heard from the host, where the system's own default would wait two hours
// before it even looked. The same 25 s bound data the host does not
// acknowledge (a host gone dark while a statement was on its way, which the
// system would otherwise give up on only after some 15 minutes). On Linux
// that user timeout also decides when the probes give up: at the first look
// that finds one unanswered once the host has been quiet that long, the
// count is not heeded. Longer than the quiet before the third probe (20 s),
// it lets a live connection that lost two probes (a link that dropped its
// packets for a moment) see the third answered.
constexpr const char* kUnacknowledgedMs = "25000";
constexpr const char* kQuietSeconds = "10";
constexpr const char* kProbeSeconds = "5";
constexpr const char* kProbes = "3";
// The bound of a session whose statements wait for their answers until a
// request's deadline: the database server ends a statement that runs longer
// (waiting for a lock, say) itself, should the cancel of one given up at the
// request's deadline not reach it; and on a server that can (version 14 and
// later, on a system that tells a closed socket) it looks every second
// whether the client is still there while a statement runs, so that one
// whose client has gone (the server's process ended) ends at once.
constexpr int64_t kBoundMs = std::chrono::milliseconds(kDatabaseWait).count();
constexpr int kClientCheckMs = 1000;
// The SQLSTATE of a statement prepared under a name that is taken already.
constexpr const char* kDuplicatePrepared = "42P05";
// The SQLSTATE of a statement the database ended at the session's bound.
constexpr const char* kCanceled = "57014";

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

PostgresConnection::PostgresConnection(pg_conn* connection, std::shared_ptr<Refusals> refusals)
    : _conn(connection), _refusals(std::move(refusals)) {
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

template <class Ask>
void PostgresConnection::unlessRefused(std::atomic<bool>& refused, const std::string& told, Ask ask) {
    try {
        ask();
    } catch (const BrokenConnection&) {
        throw;
    } catch (const DatabaseUnavailable&) {
        // No answer, or no time left to ask: the next work asks again.
        throw;
    } catch (const DatabaseError& refusal) {
        if (!refused.exchange(true)) {
            logLine("velloria-server: " + _refusals->description + told + ": " + refusal.what());
        }
    }
}

void PostgresConnection::boundStatements(bool on) {
    if (_bounded == on) return;
    _bounded.reset();
    set("statement_timeout", on ? kBoundMs : 0, _refusals->statementTimeout);
    // A server older than version 14 has no check of the client: it does not
    // know the setting.
    if (PQserverVersion(_conn) >= 140000) {
        set("client_connection_check_interval", on ? kClientCheckMs : 0, _refusals->clientCheck);
    }
    _bounded = on;
}

void PostgresConnection::identify() {
    if (_identified) return;
    const char* what = "a look at which backend the connection has";
    beforeSending(what);
    unlessRefused(_refusals->identity,
                  " does not tell a backend who it is, so that a statement given up whose cancel does not end it "
                  "cannot be ended otherwise",
                  [&] {
                      const std::unique_ptr<Result> found = finish(
                          PQsendQuery(_conn,
                                      "SELECT pid, (extract(epoch FROM backend_start) * 1000000)::bigint FROM "
                                      "pg_stat_activity WHERE pid = pg_backend_pid() AND backend_start IS NOT NULL"),
                          what);
                      if (found->rows() == 1) {
                          _identity = Backend{static_cast<int>(found->integer(0, 0)), found->integer(0, 1)};
                      }
                  });
    _identified = true;
}

std::vector<int> PostgresConnection::endBackends(const std::vector<Backend>& backends) {
    const char* what = "the end of backends whose statements went on after their cancel";
    std::string pids = "{";
    std::string starts = "{";
    for (size_t i = 0; i < backends.size(); ++i) {
        pids += (i ? "," : "") + std::to_string(backends[i].pid);
        starts += (i ? "," : "") + std::to_string(backends[i].started);
    }
    pids += "}";
    starts += "}";
    const char* values[] = {pids.c_str(), starts.c_str()};
    beforeSending(what);
    // The backends are found first, by number and start together, and only
    // those found are ended.
    const std::unique_ptr<Result> ended = finish(
        PQsendQueryParams(_conn,
                          "WITH found AS MATERIALIZED ("
                          " SELECT a.pid FROM pg_stat_activity a"
                          " JOIN unnest($1::int[], $2::bigint[]) AS wanted(pid, started) ON a.pid = wanted.pid"
                          " AND (extract(epoch FROM a.backend_start) * 1000000)::bigint = wanted.started)"
                          " SELECT pid FROM found WHERE pg_terminate_backend(pid)",
                          2, nullptr, values, nullptr, nullptr, 0),
        what);
    std::vector<int> found;
    for (int row = 0; row < ended->rows(); ++row) found.push_back(static_cast<int>(ended->integer(row, 0)));
    return found;
}

void PostgresConnection::set(const char* name, int64_t value, std::atomic<bool>& refused) {
    // Refused once, never set: the session has the server's default, which
    // no request of ours changed (zero, unless the database or role sets one).
    if (refused.load()) return;
    const std::string sql = std::string("SET ") + name + " = " + std::to_string(value);
    // The database may refuse the value (a system where it cannot look at a
    // client's socket refuses the client check): its sessions go on without
    // it.
    unlessRefused(refused,
                  std::string(" refuses ") + name +
                      ", which its sessions go on without (its statements are bounded by what it allows)",
                  [&] { exec(sql.c_str()); });
}

void PostgresConnection::exec(const char* sql, const char* what) {
    if (!what) what = sql;
    beforeSending(what);
    finish(PQsendQuery(_conn, sql), what);
}

std::unique_ptr<PostgresConnection::Result> PostgresConnection::run(const Statement& statement,
                                                                    const std::vector<std::string>& values) {
    beforeSending(statement.name);
    if (!_prepared.count(statement.name)) {
        // One that a statement gone unanswered prepared after all is there
        // already: that is as good.
        finish(PQsendPrepare(_conn, statement.name, statement.sql, statement.parameters, nullptr), statement.name,
               kDuplicatePrepared);
        _prepared.insert(statement.name);
        beforeSending(statement.name);
    }
    std::vector<const char*> pointers;
    for (const std::string& value : values) pointers.push_back(value.c_str());
    return finish(PQsendQueryPrepared(_conn, statement.name, static_cast<int>(values.size()), pointers.data(), nullptr,
                                      nullptr, 0),
                  statement.name);
}

PostgresConnection::State PostgresConnection::state() const {
    if (_broken) return State::Broken;
    if (_unanswered) return State::AnswerToCome;
    switch (PQtransactionStatus(_conn)) {
        case PQTRANS_IDLE:
            return State::Ready;
        case PQTRANS_INTRANS:
        case PQTRANS_INERROR:
            return State::TransactionOpen;
        case PQTRANS_ACTIVE:
            // A statement sent whose results were not all taken (none of ours
            // leaves one so): its answer is still to come.
            return State::AnswerToCome;
        default:
            return State::Broken;
    }
}

int PostgresConnection::backend() const {
    return PQbackendPID(_conn);
}

std::string PostgresConnection::server() const {
    const auto text = [](const char* value) { return std::string(value ? value : ""); };
    return text(PQhost(_conn)) + " " + text(PQhostaddr(_conn)) + " " + text(PQport(_conn));
}

int PostgresConnection::socket() const {
    return PQsocket(_conn);
}

bool PostgresConnection::answerCame() {
    if (_broken) throw BrokenConnection("postgresql: the connection was closed");
    // What libpq could not send of the statement is sent first.
    const int flushed = PQflush(_conn);
    if (flushed < 0 || !PQconsumeInput(_conn)) {
        _broken = true;
        throw BrokenConnection("postgresql: " + oneLine(PQerrorMessage(_conn)));
    }
    return flushed == 0 && !PQisBusy(_conn);
}

void PostgresConnection::answer() {
    if (!_unanswered) return;
    const std::string what = _unansweredWhat;
    PGresult* kept = results(what.c_str());
    _unanswered = false;
    if (!kept || !succeeded(kept)) failed(kept, what.c_str());
    PQclear(kept);
}

void PostgresConnection::settle() {
    beforeSending("the answer of a statement given up before");
    // Left open by work whose answer did not come (or whose rollback was not
    // sent by its deadline). A cancel that came late may end the rollback
    // itself: it is sent again then.
    for (int rollbacks = 0; rollbacks < 2; ++rollbacks) {
        switch (PQtransactionStatus(_conn)) {
            case PQTRANS_IDLE:
                return;
            case PQTRANS_INTRANS:
            case PQTRANS_INERROR:
                beforeSending("ROLLBACK");
                finish(PQsendQuery(_conn, "ROLLBACK"), "ROLLBACK", rollbacks == 0 ? kCanceled : nullptr);
                break;
            default:
                _broken = true;
                throw BrokenConnection("postgresql: " + oneLine(PQerrorMessage(_conn)));
        }
    }
}

PostgresConnection::CancelRequest::~CancelRequest() {
    PQfreeCancel(_cancel);
}

bool PostgresConnection::CancelRequest::send(std::string& why) {
    char error[256] = {};
    if (PQcancel(_cancel, error, sizeof error)) return true;
    why = oneLine(error);
    // libpq tells the system's error by its number alone ("error 110"): its
    // text is added.
    const size_t at = why.rfind("error ");
    if (at != std::string::npos && at + 6 < why.size() &&
        why.find_first_not_of("0123456789", at + 6) == std::string::npos) {
        char text[128];
        why += " (" + std::string(strerror_r(std::atoi(why.c_str() + at + 6), text, sizeof text)) + ")";
    }
    return false;
}

std::unique_ptr<PostgresConnection::CancelRequest> PostgresConnection::cancelRequest() const {
    pg_cancel* cancel = PQgetCancel(_conn);
    if (!cancel) return nullptr;
    try {
        return std::make_unique<CancelRequest>(cancel, PQbackendPID(_conn));
    } catch (...) {
        PQfreeCancel(cancel);
        throw;
    }
}

void PostgresConnection::takeLateCancel() {
    const char* what = "a look whether a cancel is still pending";
    beforeSending(what);
    // Ended by the cancel, or not: either way none is pending any more.
    finish(PQsendQuery(_conn, "SELECT 1"), what, kCanceled);
}

void PostgresConnection::beforeSending(const char* what) {
    if (_broken) throw BrokenConnection(std::string("postgresql: ") + what + ": the connection was closed");
    if (Clock::now() >= _deadline) {
        throw NoAnswer(std::string("postgresql: ") + what + ": not sent, as the time to wait for the database (" +
                       _within + ") had passed");
    }
    if (!_unanswered) return;
    // The answer of a statement given up at its deadline: taken now (the
    // database ends the statement itself within its bound), as is what
    // libpq could not send of it then.
    const std::string waiting = std::string(what) + " (after " + _unansweredWhat + ", given up before)";
    PQclear(results(waiting.c_str()));
    _unanswered = false;
}

std::unique_ptr<PostgresConnection::Result> PostgresConnection::finish(int sent, const char* what,
                                                                       const char* allowed) {
    if (!sent) failed(nullptr, what);
    PGresult* kept = results(what);
    if (kept && !succeeded(kept) && allowed) {
        const char* state = PQresultErrorField(kept, PG_DIAG_SQLSTATE);
        if (state && std::string(state) == allowed) return std::make_unique<Result>(kept);
    }
    if (!kept || !succeeded(kept)) failed(kept, what);
    return std::make_unique<Result>(kept);
}

PGresult* PostgresConnection::results(const char* what) {
    // What libpq could not send at once goes as the socket takes it.
    for (int flushed = PQflush(_conn); flushed != 0; flushed = PQflush(_conn)) {
        if (flushed < 0) failed(nullptr, what);
        await(POLLIN | POLLOUT, what);
        if (!PQconsumeInput(_conn)) break;
    }
    // Every result of what was sent is taken, so that the connection is
    // ready for the next statement; the first failure is the answer. (Freed
    // when the deadline comes before the last.)
    std::unique_ptr<PGresult, void (*)(PGresult*)> kept(nullptr, &PQclear);
    for (;;) {
        while (PQisBusy(_conn)) {
            await(POLLIN, what);
            if (!PQconsumeInput(_conn)) break;
        }
        std::unique_ptr<PGresult, void (*)(PGresult*)> next(PQgetResult(_conn), &PQclear);
        if (!next) break;
        if (kept && !succeeded(kept.get())) continue;
        kept = std::move(next);
    }
    // A failure that ended the connection is one, whichever statement met it.
    if (PQstatus(_conn) != CONNECTION_OK || (kept && !succeeded(kept.get()) && endsTheConnection(kept.get()))) {
        failed(kept.release(), what);
    }
    return kept.release();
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
        if (ready < 0 && errno != EINTR) {
            _broken = true;
            throw BrokenConnection(std::string("postgresql: ") + what + ": " + std::strerror(errno));
        }
    }
    if (!_unanswered) {
        _unanswered = true;
        _unansweredWhat = what;
    }
    throw NoAnswer(std::string("postgresql: ") + what + ": no answer from the database " + _within);
}

void PostgresConnection::failed(pg_result* result, const char* what) {
    const std::string reason = oneLine(PQerrorMessage(_conn));
    const bool ends = PQstatus(_conn) != CONNECTION_OK || !result || endsTheConnection(result);
    const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
    // Ended by the session's bound, as the request's own deadline came: the
    // database did not answer in time.
    const bool canceled = state && std::string(state) == kCanceled;
    PQclear(result);
    if (ends) {
        _broken = true;
        throw BrokenConnection("postgresql: " + std::string(what) + ": " + reason);
    }
    if (canceled) throw DatabaseUnavailable("postgresql: " + std::string(what) + ": " + reason);
    throw DatabaseError("postgresql: " + std::string(what) + ": " + reason);
}

PostgresConnection::Transaction::Transaction(PostgresConnection& connection) : _connection(connection) {
    _connection.exec("BEGIN");
}

PostgresConnection::Transaction::~Transaction() {
    // A broken connection is closed, and the server rolls back itself; one
    // whose answer did not come rolls back before its next statement.
    if (_done || _connection.broken() || _connection.unanswered()) return;
    try {
        _connection.exec("ROLLBACK");
    } catch (const DatabaseError&) {
    }
}

void PostgresConnection::Transaction::commit() {
    _connection.exec("COMMIT");
    _done = true;
}

PostgresConnector::PostgresConnector(const std::string& uri, std::string description, size_t limit)
    : _description(std::move(description)),
      _limit(limit < 1 ? 1 : limit),
      _refusals(std::make_shared<PostgresConnection::Refusals>(_description)) {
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
        all.emplace_back("keepalives", "1");
        all.emplace_back("keepalives_idle", kQuietSeconds);
        all.emplace_back("keepalives_interval", kProbeSeconds);
        all.emplace_back("keepalives_count", kProbes);
        return all;
    }();
    return options;
}

std::unique_ptr<PostgresConnection> PostgresConnector::connect(Clock::time_point deadline) {
    return connect(deadline, false);
}

std::unique_ptr<PostgresConnection> PostgresConnector::connectOwn(Clock::time_point deadline) {
    return connect(deadline, true);
}

std::unique_ptr<PostgresConnection> PostgresConnector::connect(Clock::time_point deadline, bool own) {
    auto attempt = std::make_shared<Attempt>();
    std::unique_lock<std::mutex> lock(_mutex);
    // One in a place of its own needs no other, but waits as any attempt
    // while the last one made no connection.
    if (!waitUntil(_changed, lock, deadline, [&] { return own ? !_lastFailed || _going == 0 : mayAttempt(); })) {
        std::string why = std::to_string(_going) + (_going == 1 ? " earlier attempt is" : " earlier attempts are") +
                          " still going on";
        if (_lastFailed) {
            why += ", after one that made no connection";
        } else if (_held > 0) {
            why += ", beside " + std::to_string(_held) + " connection" + (_held == 1 ? "" : "s") +
                   " kept open as their backends stopped answering";
        }
        throw DatabaseUnavailable("postgresql: connect to " + _description + ": " + why);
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
    return taken(attempt->made);
}

std::unique_ptr<PostgresConnection> PostgresConnector::taken(pg_conn* made) {
    if (!made || PQstatus(made) != CONNECTION_OK) {
        const std::string reason = made ? oneLine(PQerrorMessage(made)) : "out of memory";
        PQfinish(made);
        throw DatabaseUnavailable("postgresql: connect to " + _description + ": " + reason);
    }
    try {
        return std::make_unique<PostgresConnection>(made, _refusals);
    } catch (...) {
        PQfinish(made);
        throw;
    }
}

void PostgresConnector::adoptInto(Pool* pool) {
    std::lock_guard<std::mutex> lock(_mutex);
    _pool = pool;
}

bool PostgresConnector::hold() {
    std::lock_guard<std::mutex> lock(_mutex);
    if (_held >= _limit / 2 || !hasRoom()) return false;
    ++_held;
    return true;
}

bool PostgresConnector::holdOwn() {
    std::lock_guard<std::mutex> lock(_mutex);
    if (!hasRoom()) return false;
    ++_own;
    return true;
}

void PostgresConnector::release() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        --_held;
    }
    _changed.notify_all();
}

void PostgresConnector::releaseOwn() {
    {
        std::lock_guard<std::mutex> lock(_mutex);
        --_own;
    }
    _changed.notify_all();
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
        _lastFailed = !made || PQstatus(made) != CONNECTION_OK;
        if (!abandoned) --_going;
    }
    _changed.notify_all();
    if (!abandoned) return;
    // Made for a request that stopped waiting: for the pool, when it has room.
    std::unique_ptr<PostgresConnection> connection;
    try {
        connection = taken(made);
    } catch (...) {
    }
    {
        std::lock_guard<std::mutex> lock(_mutex);
        if (connection && _pool) _pool->adopt(connection);
        --_going;
    }
    _changed.notify_all();
    // Not taken: closed as it goes, without waiting on the network.
}

}  // namespace velloria
