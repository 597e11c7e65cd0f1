#include "SqliteDatabase.h"

#include <sqlite3.h>

#include <unordered_map>
#include <utility>

namespace velloria {

namespace {

constexpr int kBusyTimeoutMs = 15000;

const char* const kSchema[] = {
    "CREATE TABLE IF NOT EXISTS users("
    " uno INTEGER PRIMARY KEY AUTOINCREMENT,"
    " uuid TEXT NOT NULL UNIQUE,"
    " registered_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)",
    "CREATE TABLE IF NOT EXISTS gifts("
    " ono INTEGER PRIMARY KEY AUTOINCREMENT,"
    " title TEXT NOT NULL,"
    " message TEXT NOT NULL,"
    " coins INTEGER NOT NULL,"
    " created_at TEXT NOT NULL DEFAULT CURRENT_TIMESTAMP)",
    "CREATE TABLE IF NOT EXISTS user_gifts("
    " uno INTEGER NOT NULL REFERENCES users(uno),"
    " ono INTEGER NOT NULL REFERENCES gifts(ono),"
    " received_at TEXT,"
    " PRIMARY KEY(uno, ono)) WITHOUT ROWID",
    "CREATE INDEX IF NOT EXISTS pending_gifts ON user_gifts(uno, ono) WHERE received_at IS NULL",
    "CREATE TABLE IF NOT EXISTS settings(name TEXT PRIMARY KEY, value TEXT NOT NULL)",
};

}  // namespace

// One SQLite connection with its prepared statements, used by one thread at a time.
class SqliteDatabase::Connection {
  public:
    explicit Connection(const std::string& path) {
        int result = sqlite3_open_v2(path.c_str(), &_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                                     nullptr);
        if (result != SQLITE_OK) {
            std::string reason = _db ? sqlite3_errmsg(_db) : sqlite3_errstr(result);
            sqlite3_close(_db);
            _db = nullptr;
            throw DatabaseError("sqlite: open " + path + ": " + reason);
        }
        sqlite3_busy_timeout(_db, kBusyTimeoutMs);
        try {
            std::string mode;
            sqlite3_exec(
                _db, "PRAGMA journal_mode=WAL",
                [](void* out, int, char** values, char**) {
                    *static_cast<std::string*>(out) = values[0] ? values[0] : "";
                    return 0;
                },
                &mode, nullptr);
            if (mode != "wal") throw DatabaseError("sqlite: " + path + ": cannot use a write-ahead log");
            exec("PRAGMA synchronous=FULL");
            exec("PRAGMA foreign_keys=ON");
        } catch (...) {
            sqlite3_close(_db);
            throw;
        }
    }
    ~Connection() {
        for (auto& [sql, statement] : _statements) sqlite3_finalize(statement);
        sqlite3_close(_db);
    }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void exec(const char* sql) {
        char* error = nullptr;
        int result = sqlite3_exec(_db, sql, nullptr, nullptr, &error);
        if (result != SQLITE_OK) {
            std::string reason = error ? error : sqlite3_errstr(result);
            sqlite3_free(error);
            throw DatabaseError(std::string("sqlite: ") + sql + ": " + reason);
        }
    }

    // A statement kept for the connection's life, reset and with its parameters
    // bound in order; values reach SQLite only as bound parameters.
    class Query {
      public:
        Query(Connection& connection, const char* sql) : _connection(connection), _stmt(connection.prepare(sql)) {}
        ~Query() {
            sqlite3_reset(_stmt);
            sqlite3_clear_bindings(_stmt);
        }
        Query(const Query&) = delete;
        Query& operator=(const Query&) = delete;

        Query& bind(int64_t value) {
            check(sqlite3_bind_int64(_stmt, ++_index, value));
            return *this;
        }
        Query& bind(const std::string& value) {
            check(sqlite3_bind_text(_stmt, ++_index, value.data(), static_cast<int>(value.size()), SQLITE_TRANSIENT));
            return *this;
        }
        // True while there is a row.
        bool step() {
            int result = sqlite3_step(_stmt);
            if (result == SQLITE_ROW) return true;
            if (result == SQLITE_DONE) return false;
            check(result);
            return false;
        }
        int64_t integer(int column) const { return sqlite3_column_int64(_stmt, column); }
        std::string text(int column) const {
            const unsigned char* value = sqlite3_column_text(_stmt, column);
            int size = sqlite3_column_bytes(_stmt, column);
            return value ? std::string(reinterpret_cast<const char*>(value), static_cast<size_t>(size)) : "";
        }
        int64_t changes() const { return sqlite3_changes64(_connection._db); }
        int64_t lastRowId() const { return sqlite3_last_insert_rowid(_connection._db); }

      private:
        void check(int result) const {
            if (result != SQLITE_OK) {
                throw DatabaseError(std::string("sqlite: ") + sqlite3_sql(_stmt) + ": " + sqlite3_errmsg(_connection._db));
            }
        }

        Connection& _connection;
        sqlite3_stmt* _stmt;
        int _index = 0;
    };

    // A write transaction that rolls back unless committed. IMMEDIATE takes the
    // write lock at the start, so two writers never deadlock upgrading a read.
    class Transaction {
      public:
        explicit Transaction(Connection& connection) : _connection(connection) {
            _connection.exec("BEGIN IMMEDIATE");
        }
        ~Transaction() {
            if (!_done) sqlite3_exec(_connection._db, "ROLLBACK", nullptr, nullptr, nullptr);
        }
        Transaction(const Transaction&) = delete;
        Transaction& operator=(const Transaction&) = delete;
        void commit() {
            _connection.exec("COMMIT");
            _done = true;
        }

      private:
        Connection& _connection;
        bool _done = false;
    };

  private:
    sqlite3_stmt* prepare(const char* sql) {
        auto found = _statements.find(sql);
        if (found != _statements.end()) return found->second;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr) != SQLITE_OK) {
            throw DatabaseError(std::string("sqlite: prepare ") + sql + ": " + sqlite3_errmsg(_db));
        }
        _statements.emplace(sql, statement);
        return statement;
    }

    sqlite3* _db = nullptr;
    // Keyed by the address of the statement's text, which is always a literal.
    std::unordered_map<const char*, sqlite3_stmt*> _statements;
};

using Query = SqliteDatabase::Connection::Query;
using Transaction = SqliteDatabase::Connection::Transaction;

SqliteDatabase::SqliteDatabase(const std::string& path, size_t connections)
    : _path(path),
      _pool(std::make_unique<ConnectionPool<Connection>>([path] { return std::make_unique<Connection>(path); },
                                                         connections)) {
    auto connection = _pool->acquire();
    std::lock_guard<std::mutex> lock(_writeMutex);
    Transaction transaction(*connection);
    for (const char* statement : kSchema) connection->exec(statement);
    transaction.commit();
}

SqliteDatabase::~SqliteDatabase() = default;

std::optional<int64_t> SqliteDatabase::findUser(const std::string& uuid) {
    auto connection = _pool->acquire();
    Query query(*connection, "SELECT uno FROM users WHERE uuid = ?");
    query.bind(uuid);
    if (query.step()) return query.integer(0);
    return std::nullopt;
}

int64_t SqliteDatabase::registerUser(const std::string& uuid) {
    if (std::optional<int64_t> known = findUser(uuid)) return *known;
    auto connection = _pool->acquire();
    std::lock_guard<std::mutex> lock(_writeMutex);
    Transaction transaction(*connection);
    {
        // Another registration of the same UUID may have won the race.
        Query query(*connection, "SELECT uno FROM users WHERE uuid = ?");
        query.bind(uuid);
        if (query.step()) return query.integer(0);
    }
    int64_t uno = 0;
    {
        Query insert(*connection, "INSERT INTO users(uuid) VALUES(?)");
        insert.bind(uuid).step();
        uno = insert.lastRowId();
    }
    if (uno < 1 || uno > kMaxNumber) throw DatabaseError("sqlite: no user number left");
    transaction.commit();
    return uno;
}

bool SqliteDatabase::userExists(int64_t uno) {
    auto connection = _pool->acquire();
    Query query(*connection, "SELECT 1 FROM users WHERE uno = ?");
    query.bind(uno);
    return query.step();
}

namespace {

// The gift of the query's current row, whose columns are ono, title, message and
// coins, as both gift checks select them.
template <class Row>
Gift giftAt(const Row& row) {
    Gift gift;
    gift.number = row.integer(0);
    gift.title = row.text(1);
    gift.message = row.text(2);
    gift.coins = row.integer(3);
    return gift;
}

}  // namespace

std::optional<Gift> SqliteDatabase::oldestPendingGift(int64_t uno) {
    auto connection = _pool->acquire();
    Query query(*connection,
                "SELECT g.ono, g.title, g.message, g.coins FROM user_gifts u JOIN gifts g ON g.ono = u.ono"
                " WHERE u.uno = ? AND u.received_at IS NULL ORDER BY u.ono LIMIT 1");
    query.bind(uno);
    if (!query.step()) return std::nullopt;
    return giftAt(query);
}

bool SqliteDatabase::receiveGift(int64_t uno, int64_t giftNumber) {
    auto connection = _pool->acquire();
    std::lock_guard<std::mutex> lock(_writeMutex);
    Query update(*connection,
                 "UPDATE user_gifts SET received_at = CURRENT_TIMESTAMP"
                 " WHERE uno = ? AND ono = ? AND received_at IS NULL");
    update.bind(uno).bind(giftNumber).step();
    return update.changes() > 0;
}

bool SqliteDatabase::isGiftReceived(int64_t uno, int64_t giftNumber) {
    auto connection = _pool->acquire();
    Query query(*connection, "SELECT 1 FROM user_gifts WHERE uno = ? AND ono = ? AND received_at IS NOT NULL");
    query.bind(uno).bind(giftNumber);
    return query.step();
}

std::optional<Gift> SqliteDatabase::oldestPendingGiftOf(int64_t uno, const std::string& uuid) {
    auto connection = _pool->acquire();
    Query query(*connection,
                "SELECT g.ono, g.title, g.message, g.coins FROM user_gifts u JOIN gifts g ON g.ono = u.ono"
                " JOIN users s ON s.uno = u.uno"
                " WHERE u.uno = ? AND s.uuid = ? AND u.received_at IS NULL ORDER BY u.ono LIMIT 1");
    query.bind(uno).bind(uuid);
    if (!query.step()) return std::nullopt;
    return giftAt(query);
}

bool SqliteDatabase::receiveGiftOf(int64_t uno, const std::string& uuid, int64_t giftNumber) {
    auto connection = _pool->acquire();
    {
        std::lock_guard<std::mutex> lock(_writeMutex);
        Query update(*connection,
                     "UPDATE user_gifts SET received_at = CURRENT_TIMESTAMP"
                     " WHERE uno = ? AND ono = ? AND received_at IS NULL"
                     " AND uno = (SELECT uno FROM users WHERE uuid = ?)");
        update.bind(uno).bind(giftNumber).bind(uuid).step();
        if (update.changes() > 0) return true;
    }
    // Received before (a receipt sent again), or not this installation's gift.
    Query query(*connection,
                "SELECT 1 FROM user_gifts u JOIN users s ON s.uno = u.uno"
                " WHERE u.uno = ? AND u.ono = ? AND s.uuid = ? AND u.received_at IS NOT NULL");
    query.bind(uno).bind(giftNumber).bind(uuid);
    return query.step();
}

int64_t SqliteDatabase::addGift(const NewGift& gift) {
    auto connection = _pool->acquire();
    std::lock_guard<std::mutex> lock(_writeMutex);
    Transaction transaction(*connection);
    int64_t users = 0;
    {
        Query count(*connection, gift.user == 0 ? "SELECT count(*) FROM users" : "SELECT count(*) FROM users WHERE uno = ?");
        if (gift.user != 0) count.bind(gift.user);
        if (count.step()) users = count.integer(0);
    }
    if (users == 0) return 0;
    int64_t ono = 0;
    {
        Query insert(*connection, "INSERT INTO gifts(title, message, coins) VALUES(?, ?, ?)");
        insert.bind(gift.title).bind(gift.message).bind(gift.coins).step();
        ono = insert.lastRowId();
    }
    if (ono < 1 || ono > kMaxNumber) throw DatabaseError("sqlite: no gift number left");
    int64_t handed = 0;
    if (gift.user == 0) {
        Query fanOut(*connection, "INSERT INTO user_gifts(uno, ono) SELECT uno, ? FROM users");
        fanOut.bind(ono).step();
        handed = fanOut.changes();
    } else {
        Query one(*connection, "INSERT INTO user_gifts(uno, ono) VALUES(?, ?)");
        one.bind(gift.user).bind(ono).step();
        handed = one.changes();
    }
    transaction.commit();
    return handed;
}

bool SqliteDatabase::isMaintenance() {
    auto connection = _pool->acquire();
    Query query(*connection, "SELECT value FROM settings WHERE name = 'maintenance'");
    return query.step() && query.text(0) == "on";
}

void SqliteDatabase::setMaintenance(bool on) {
    auto connection = _pool->acquire();
    std::lock_guard<std::mutex> lock(_writeMutex);
    Query upsert(*connection,
                 "INSERT INTO settings(name, value) VALUES('maintenance', ?)"
                 " ON CONFLICT(name) DO UPDATE SET value = excluded.value");
    upsert.bind(std::string(on ? "on" : "off")).step();
}

std::string SqliteDatabase::describe() const {
    return "SQLite database " + _path;
}

}  // namespace velloria
