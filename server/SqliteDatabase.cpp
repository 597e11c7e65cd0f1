#include "SqliteDatabase.h"

#include "KeptDescriptors.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <optional>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace velloria {

namespace {

// A gift for every user is handed out to this many users in each
// transaction, with this pause between two, so that the server's writers
// (whose waits for the lock pause for 25 ms at most) are let in.
constexpr int64_t kGiftBatchUsers = 10000;
constexpr auto kGiftBatchPause = std::chrono::milliseconds(50);
// A connection that came up unable to write is made once more before the
// request is told the database is unavailable.
constexpr int kConnectAttempts = 2;
// The descriptors one connection may open: the database file, its
// write-ahead log, its shared memory (unless another connection has it open
// already) and, for a moment, the database's folder, to sync it.
constexpr size_t kDescriptorsPerConnection = 4;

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
// How many of the tables and the index that kSchema makes, one for each of
// its statements, are there.
const char* const kSchemaLook =
    "SELECT count(*) FROM sqlite_schema"
    " WHERE name IN ('users', 'gifts', 'user_gifts', 'pending_gifts', 'settings')";

// Whether a result says that the connection's hold on its files is broken,
// so that only a new connection, opening them afresh, can do the work: a file
// open only for reading (SQLite opens the database, its write-ahead log or its
// shared memory read-only when it cannot open them for writing, for whatever
// reason, a lack of descriptors among them), a file that could not be opened,
// or a read, write, lock or sync that the system refused. A busy database, a
// broken constraint or a full disk are not the connection's fault.
bool breaksTheConnection(int result) {
    switch (result & 0xff) {
        case SQLITE_READONLY:
        case SQLITE_CANTOPEN:
        case SQLITE_IOERR:
            return true;
        default:
            return false;
    }
}

// A failure that breaksTheConnection: the pool's connections are all closed,
// and work that is safe to repeat runs again on a new one.
class BrokenConnection : public DatabaseError {
  public:
    explicit BrokenConnection(const std::string& what) : DatabaseError(what) {}
};

// How far a gift for every user stands, as recordHandOut writes it: "<gift>
// <last user given it> <last user to get it>"; false when it reads otherwise.
// (Read without a stream: a step may run while the process has no
// descriptor left, and the sanitizers' checks of a stream's calls then fail.)
bool readHandOut(const std::string& text, int64_t* ono, int64_t* done, int64_t* last) {
    long long values[3] = {0, 0, 0};
    int read = 0;
    if (std::sscanf(text.c_str(), "%lld %lld %lld%n", &values[0], &values[1], &values[2], &read) != 3 ||
        static_cast<size_t>(read) != text.size()) {
        return false;
    }
    *ono = values[0];
    *done = values[1];
    *last = values[2];
    return true;
}

// A lock that another process held past the work's deadline (SQLITE_BUSY)
// is the database being unavailable for now, as a connection that cannot be
// made is.
[[noreturn]] void fail(int result, const std::string& what) {
    if (breaksTheConnection(result)) throw BrokenConnection(what);
    if ((result & 0xff) == SQLITE_BUSY) throw DatabaseUnavailable(what);
    throw DatabaseError(what);
}

}  // namespace

// The descriptors the connections' files may take: kDescriptorsPerConnection
// for each connection the pool may make, kept aside from the start
// (KeptDescriptors). A connection opens its files, and closes them, with the
// accept lock held alone and kept descriptors given up for that moment: what
// it opens takes their numbers, and what it closes is kept aside again, with
// no newcomer of the network taking them in between.
//
// They are counted for the pool as a whole, not for each connection: SQLite
// shares a file's descriptors among the connections of the process (one for
// the shared memory; a closed connection's database descriptor stays open
// while others hold locks on the file, for the next connection to take over),
// and closes them inside another connection's close. So after each open and
// each close, what the files hold now (each descriptor known by the file it
// is open on) is counted, and the rest of the whole is kept aside: all of it
// again once the last connection has closed.
//
// SQLite syncs the folder of a write-ahead log it has opened, so that the
// log's name outlives a power cut, at the log's first sync; but it opens the
// folder only then, on the worker that commits, outside the lock, and skips
// the sync without a word when no descriptor is left. So a connection opens
// the folder itself while it opens its files (openFolder), and syncs it
// before its first commit, with the lock let go (syncFolder).
class SqliteDatabase::Descriptors {
  public:
    explicit Descriptors(size_t connections)
        : _whole(connections * kDescriptorsPerConnection), _kept(_whole) {}

    // Runs `step`, which opens a connection's files, in kept descriptors;
    // then keeps aside again what the files leave. What the step throws is
    // thrown on.
    template <class Step>
    void open(Step step) {
        KeptDescriptors::Alone alone;
        keepWhatIsLeft(alone);
        const std::vector<int> given = _kept.giveUp(alone, kDescriptorsPerConnection);
        try {
            step();
        } catch (...) {
            settle(alone, given);
            throw;
        }
        settle(alone, given);
    }

    // Runs `close`, which closes a connection's files, and keeps aside again
    // what the files leave.
    template <class Close>
    void close(Close close) {
        KeptDescriptors::Alone alone;
        close();
        keepWhatIsLeft(alone);
    }

    // Opens the folder holding the database `file`, from inside a step, so
    // in a descriptor given up for it; -1 when it cannot, errno saying why.
    static int openFolder(const std::string& file) {
        const std::string folder = std::filesystem::path(file).parent_path().string();
        return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }

    // Syncs a folder opened with openFolder, after the step (a sync may take
    // long, and no accept runs under the lock), and closes it, its descriptor
    // kept aside again; 0, or the error of the sync.
    int syncFolder(int folder) {
        const int error = ::fsync(folder) == 0 ? 0 : errno;
        close([folder] { ::close(folder); });
        return error;
    }

  private:
    // A descriptor of the files, and the file it is open on.
    struct File {
        int fd;
        dev_t device;
        ino_t node;
        bool stillOpen() const {
            struct stat now {};
            return ::fstat(fd, &now) == 0 && now.st_dev == device && now.st_ino == node;
        }
    };

    // Of the descriptors `given` up for a step, those open now are the files'.
    void settle(const KeptDescriptors::Alone& alone, const std::vector<int>& given) {
        for (int fd : given) {
            struct stat opened {};
            if (::fstat(fd, &opened) == 0) _files.push_back({fd, opened.st_dev, opened.st_ino});
        }
        keepWhatIsLeft(alone);
    }

    // Forgets the files' descriptors closed since (or open on something else
    // now), and keeps aside what those left open leave of the whole.
    void keepWhatIsLeft(const KeptDescriptors::Alone& alone) {
        _files.erase(std::remove_if(_files.begin(), _files.end(), [](const File& file) { return !file.stillOpen(); }),
                     _files.end());
        _kept.keep(alone, _whole > _files.size() ? _whole - _files.size() : 0);
    }

    const size_t _whole;
    KeptDescriptors _kept;
    // Changed under the accept lock held alone.
    std::vector<File> _files;
};

// One SQLite connection with its prepared statements, used by one thread at a time.
class SqliteDatabase::Connection {
  public:
    // Opens the file, and with the first statements its write-ahead log and
    // shared memory, in descriptors kept aside for the connection (so that
    // nothing takes them meanwhile), and syncs the database's folder, which
    // holds the log's name (see Descriptors). Throws BrokenConnection when the
    // file opened only for reading, or could not be opened, or the folder
    // could not be synced.
    Connection(const std::string& path, Descriptors& descriptors, Clock::time_point deadline)
        : _descriptors(descriptors), _deadline(deadline) {
        bool started = false;
        int folder = -1;
        _descriptors.open([&] {
            int result = sqlite3_open_v2(path.c_str(), &_db,
                                         SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr);
            try {
                if (result != SQLITE_OK) {
                    fail(result, "sqlite: open " + path + ": " + (_db ? sqlite3_errmsg(_db) : sqlite3_errstr(result)));
                }
                if (sqlite3_db_readonly(_db, "main") == 1) {
                    fail(SQLITE_READONLY, "sqlite: " + path + " opened only for reading");
                }
                // With no busy timeout yet: no accept of the process runs
                // meanwhile, so what waits for another process's lock waits below.
                started = start(path, false);
                const std::string file = sqlite3_db_filename(_db, "main");
                folder = Descriptors::openFolder(file);
                // With no descriptor for it, the log's name would not be
                // synced: nothing is committed then. A folder that may not be
                // read (one that may only be written and searched, say) is
                // not synced, as SQLite would not either.
                if (folder < 0 && (errno == EMFILE || errno == ENFILE)) {
                    const int error = errno;
                    fail(SQLITE_CANTOPEN, "sqlite: open the folder of " + file + ": " + std::strerror(error));
                }
            } catch (...) {
                sqlite3_close(_db);
                _db = nullptr;
                throw;
            }
        });
        try {
            sqlite3_busy_handler(_db, &waitForLock, this);
            if (!started) start(path, true);
            // After the log is open, before anything is committed to it. A
            // file system that syncs no folder (EINVAL) is taken as it is, as
            // SQLite takes it.
            const int error = folder >= 0 ? _descriptors.syncFolder(std::exchange(folder, -1)) : 0;
            if (error != 0 && error != EINVAL) {
                fail(SQLITE_IOERR, std::string("sqlite: sync the folder of ") + sqlite3_db_filename(_db, "main") +
                                       ": " + std::strerror(error));
            }
            exec("PRAGMA synchronous=FULL");
            exec("PRAGMA foreign_keys=ON");
        } catch (...) {
            if (folder >= 0) _descriptors.close([folder] { ::close(folder); });
            closeFiles();
            throw;
        }
    }
    ~Connection() { closeFiles(); }
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Until when the connection's work waits for another process's lock.
    void waitUntil(Clock::time_point deadline) { _deadline = deadline; }
    Clock::time_point deadline() const { return _deadline; }

    // Throws BrokenConnection when the write-ahead log or the shared memory
    // opened only for reading: SQLite then refuses every write, and a
    // connection sharing that shared memory too (the database file says it
    // itself, above). A write tried inside a read transaction, and rolled
    // back, finds out without waiting for the writers: SQLite refuses it at
    // once, as READONLY for a file it cannot write, or as BUSY for a writer
    // holding the lock, which it tells only once it has found the files
    // writable.
    void checkWritable() {
        exec("BEGIN");
        std::string version;
        int result = sqlite3_exec(
            _db, "PRAGMA user_version",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0] ? values[0] : "0";
                return 0;
            },
            &version, nullptr);
        const bool read = result == SQLITE_OK;
        if (read) result = sqlite3_exec(_db, ("PRAGMA user_version = " + version).c_str(), nullptr, nullptr, nullptr);
        const std::string reason = sqlite3_errmsg(_db);
        sqlite3_exec(_db, "ROLLBACK", nullptr, nullptr, nullptr);
        if (result == SQLITE_OK || (read && (result & 0xff) == SQLITE_BUSY)) return;
        fail(result, std::string("sqlite: ") + (read ? "a write to" : "a read of") + " the database: " + reason);
    }

    void exec(const char* sql) {
        char* error = nullptr;
        int result = sqlite3_exec(_db, sql, nullptr, nullptr, &error);
        if (result != SQLITE_OK) {
            std::string reason = error ? error : sqlite3_errstr(result);
            sqlite3_free(error);
            fail(result, std::string("sqlite: ") + sql + ": " + reason);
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
                fail(result, std::string("sqlite: ") + sqlite3_sql(_stmt) + ": " + sqlite3_errmsg(_connection._db));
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
        int result = sqlite3_prepare_v3(_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &statement, nullptr);
        if (result != SQLITE_OK) fail(result, std::string("sqlite: prepare ") + sql + ": " + sqlite3_errmsg(_db));
        _statements.emplace(sql, statement);
        return statement;
    }

    // Puts the database in write-ahead-log mode and reads it, which opens the
    // log and the shared memory (in a database that was not in that mode
    // before too). False when another connection's lock was in the way and
    // `waited` is false, as it is before the busy timeout is set.
    bool start(const std::string& path, bool waited) {
        std::string mode;
        int result = sqlite3_exec(
            _db, "PRAGMA journal_mode=WAL",
            [](void* out, int, char** values, char**) {
                *static_cast<std::string*>(out) = values[0] ? values[0] : "";
                return 0;
            },
            &mode, nullptr);
        if (result == SQLITE_OK && mode == "wal") {
            result = sqlite3_exec(_db, "SELECT count(*) FROM sqlite_schema", nullptr, nullptr, nullptr);
        }
        if ((result & 0xff) == SQLITE_BUSY && !waited) return false;
        if (result != SQLITE_OK) fail(result, "sqlite: " + path + ": " + sqlite3_errmsg(_db));
        if (mode != "wal") fail(SQLITE_ERROR, "sqlite: " + path + ": cannot use a write-ahead log");
        return true;
    }

    // Closes the files, their descriptors kept aside again.
    void closeFiles() {
        _descriptors.close([this] {
            for (auto& [sql, statement] : _statements) sqlite3_finalize(statement);
            _statements.clear();
            sqlite3_close(_db);
            _db = nullptr;
        });
    }

    // SQLite's busy handler: waits a little longer each time another
    // process holds the lock it wants, as SQLite's own busy timeout does but
    // for 25 ms at most (another writer's pause between two batches is
    // longer), until the deadline; then SQLite gives up with SQLITE_BUSY.
    // It sleeps through SQLite, as SQLite's own handler does.
    static int waitForLock(void* self, int count) {
        static constexpr int kPausesMs[] = {1, 2, 5, 10, 15, 20, 25};
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                              static_cast<Connection*>(self)->_deadline - Clock::now())
                              .count();
        if (left <= 0) return 0;
        const size_t step = std::min<size_t>(static_cast<size_t>(count), std::size(kPausesMs) - 1);
        sqlite3_sleep(static_cast<int>(std::min<int64_t>(left, kPausesMs[step])));
        return 1;
    }

    Descriptors& _descriptors;
    Clock::time_point _deadline;
    sqlite3* _db = nullptr;
    // Keyed by the address of the statement's text, which is always a literal.
    std::unordered_map<const char*, sqlite3_stmt*> _statements;
};

using Query = SqliteDatabase::Connection::Query;
using Transaction = SqliteDatabase::Connection::Transaction;

template <class Work>
auto SqliteDatabase::withConnection(Work work, bool repeatable) {
    const Clock::time_point deadline = DatabaseDeadline::forWaits();
    for (;;) {
        std::optional<ConnectionPool<Connection>::Lease> connection = _pool->acquire(deadline);
        if (!connection) throw DatabaseUnavailable("sqlite: " + _path + ": no connection came free in time");
        (*connection)->waitUntil(deadline);
        try {
            return work(**connection);
        } catch (const BrokenConnection& broken) {
            connection->discard();
            // Every connection of the process shares the file's shared memory,
            // which may be what went bad: all of them are closed, so that the
            // next ones open the files afresh.
            _pool->dropAll();
            if (!repeatable) throw;
            // One made just now broke: the files cannot be had as they should.
            if (connection->made()) throw DatabaseUnavailable(broken.what());
        }
    }
}

SqliteDatabase::SqliteDatabase(const std::string& path, size_t connections)
    : _path(path),
      _descriptors(std::make_unique<Descriptors>(std::max<size_t>(connections, 1))),
      _pool(std::make_unique<ConnectionPool<Connection>>(
          [this](Clock::time_point deadline) { return connect(deadline); }, connections)) {
    withConnection(
        [&](Connection& connection) {
            // On a database that has its tables, a read: it waits for no
            // writer (another process's long write, a VACUUM).
            {
                Query there(connection, kSchemaLook);
                if (there.step() && there.integer(0) == static_cast<int64_t>(std::size(kSchema))) return;
            }
            const auto turn = writeTurn(connection);
            // The write lock, which only another process holds at the start (a
            // VACUUM, a write left open in sqlite3), is waited for until the
            // connection's deadline; then the start ends, saying what it
            // waited for.
            const Clock::time_point began = Clock::now();
            std::optional<Transaction> transaction;
            try {
                transaction.emplace(connection);
            } catch (const DatabaseUnavailable& busy) {
                char waited[32];
                std::snprintf(waited, sizeof waited, "%.1f",
                              std::chrono::duration<double>(Clock::now() - began).count());
                throw DatabaseUnavailable(
                    "sqlite: " + _path + ": the start must make the tables it lacks, but another process's write " +
                    "held the database for " + waited + " s, as long as the start waits (" + busy.what() +
                    "). Start the server again once that write has ended (a VACUUM or a write left open in "
                    "sqlite3, say): a database that has its tables waits for no write at the start");
            }
            for (const char* statement : kSchema) connection.exec(statement);
            transaction->commit();
        },
        true);
}

SqliteDatabase::~SqliteDatabase() = default;

std::unique_ptr<SqliteDatabase::Connection> SqliteDatabase::connect(Clock::time_point deadline) {
    for (int attempt = 1;; ++attempt) {
        try {
            auto connection = std::make_unique<Connection>(_path, *_descriptors, deadline);
            connection->checkWritable();
            return connection;
        } catch (const BrokenConnection& broken) {
            // Its files opened read-only or not at all: a descriptor was
            // missing for a moment, say. Once more, with the files opened afresh.
            if (attempt >= kConnectAttempts) throw DatabaseUnavailable(broken.what());
        } catch (const DatabaseError& error) {
            throw DatabaseUnavailable(error.what());
        }
    }
}

std::optional<int64_t> SqliteDatabase::findUser(const std::string& uuid) {
    return withConnection(
        [&](Connection& connection) -> std::optional<int64_t> {
            Query query(connection, "SELECT uno FROM users WHERE uuid = ?");
            query.bind(uuid);
            if (query.step()) return query.integer(0);
            return std::nullopt;
        },
        true);
}

int64_t SqliteDatabase::registerUser(const std::string& uuid) {
    if (std::optional<int64_t> known = findUser(uuid)) return *known;
    return withConnection(
        [&](Connection& connection) -> int64_t {
            const auto turn = writeTurn(connection);
            Transaction transaction(connection);
            {
                // Another registration of the same UUID may have won the race.
                Query query(connection, "SELECT uno FROM users WHERE uuid = ?");
                query.bind(uuid);
                if (query.step()) return query.integer(0);
            }
            int64_t uno = 0;
            {
                Query insert(connection, "INSERT INTO users(uuid) VALUES(?)");
                insert.bind(uuid).step();
                uno = insert.lastRowId();
            }
            if (uno < 1 || uno > kMaxNumber) throw DatabaseError("sqlite: no user number left");
            transaction.commit();
            return uno;
        },
        true);
}

bool SqliteDatabase::userExists(int64_t uno) {
    return withConnection(
        [&](Connection& connection) {
            Query query(connection, "SELECT 1 FROM users WHERE uno = ?");
            query.bind(uno);
            return query.step();
        },
        true);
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
    return withConnection(
        [&](Connection& connection) -> std::optional<Gift> {
            Query query(connection,
                        "SELECT g.ono, g.title, g.message, g.coins FROM user_gifts u JOIN gifts g ON g.ono = u.ono"
                        " WHERE u.uno = ? AND u.received_at IS NULL ORDER BY u.ono LIMIT 1");
            query.bind(uno);
            if (!query.step()) return std::nullopt;
            return giftAt(query);
        },
        true);
}

bool SqliteDatabase::receiveGift(int64_t uno, int64_t giftNumber) {
    return withConnection(
        [&](Connection& connection) {
            const auto turn = writeTurn(connection);
            Query update(connection,
                         "UPDATE user_gifts SET received_at = CURRENT_TIMESTAMP"
                         " WHERE uno = ? AND ono = ? AND received_at IS NULL");
            update.bind(uno).bind(giftNumber).step();
            return update.changes() > 0;
        },
        true);
}

bool SqliteDatabase::isGiftReceived(int64_t uno, int64_t giftNumber) {
    return withConnection(
        [&](Connection& connection) {
            Query query(connection, "SELECT 1 FROM user_gifts WHERE uno = ? AND ono = ? AND received_at IS NOT NULL");
            query.bind(uno).bind(giftNumber);
            return query.step();
        },
        true);
}

std::optional<Gift> SqliteDatabase::oldestPendingGiftOf(int64_t uno, const std::string& uuid) {
    return withConnection(
        [&](Connection& connection) -> std::optional<Gift> {
            Query query(connection,
                        "SELECT g.ono, g.title, g.message, g.coins FROM user_gifts u JOIN gifts g ON g.ono = u.ono"
                        " JOIN users s ON s.uno = u.uno"
                        " WHERE u.uno = ? AND s.uuid = ? AND u.received_at IS NULL ORDER BY u.ono LIMIT 1");
            query.bind(uno).bind(uuid);
            if (!query.step()) return std::nullopt;
            return giftAt(query);
        },
        true);
}

bool SqliteDatabase::receiveGiftOf(int64_t uno, const std::string& uuid, int64_t giftNumber) {
    return withConnection(
        [&](Connection& connection) {
            {
                const auto turn = writeTurn(connection);
                Query update(connection,
                             "UPDATE user_gifts SET received_at = CURRENT_TIMESTAMP"
                             " WHERE uno = ? AND ono = ? AND received_at IS NULL"
                             " AND uno = (SELECT uno FROM users WHERE uuid = ?)");
                update.bind(uno).bind(giftNumber).bind(uuid).step();
                if (update.changes() > 0) return true;
            }
            // Received before (a receipt sent again), or not this installation's gift.
            Query query(connection,
                        "SELECT 1 FROM user_gifts u JOIN users s ON s.uno = u.uno"
                        " WHERE u.uno = ? AND u.ono = ? AND s.uuid = ? AND u.received_at IS NOT NULL");
            query.bind(uno).bind(giftNumber).bind(uuid);
            return query.step();
        },
        true);
}

int64_t SqliteDatabase::addGift(const NewGift& gift) {
    if (gift.user == 0) return addGiftToAll(gift);
    // Not repeated after a broken connection, as the operator's command it is.
    return withConnection(
        [&](Connection& connection) -> int64_t {
            const auto turn = writeTurn(connection);
            Transaction transaction(connection);
            {
                Query exists(connection, "SELECT 1 FROM users WHERE uno = ?");
                exists.bind(gift.user);
                if (!exists.step()) return 0;
            }
            const int64_t ono = insertGift(connection, gift);
            Query one(connection, "INSERT INTO user_gifts(uno, ono) VALUES(?, ?)");
            one.bind(gift.user).bind(ono).step();
            const int64_t handed = one.changes();
            transaction.commit();
            return handed;
        },
        false);
}

int64_t SqliteDatabase::insertGift(Connection& connection, const NewGift& gift) {
    Query insert(connection, "INSERT INTO gifts(title, message, coins) VALUES(?, ?, ?)");
    insert.bind(gift.title).bind(gift.message).bind(gift.coins).step();
    const int64_t ono = insert.lastRowId();
    if (ono < 1 || ono > kMaxNumber) throw DatabaseError("sqlite: no gift number left");
    return ono;
}

int64_t SqliteDatabase::addGiftToAll(const NewGift& gift) {
    // Where the hand-out stands: the gift, the last user who has it, and the
    // last user registered when it began.
    struct HandOut {
        int64_t ono = 0;
        int64_t done = 0;
        int64_t last = 0;
    };
    // The gift is made, or the one cut short is taken up again, and the
    // hand-out recorded, in one transaction. Not repeated after a broken
    // connection, as the operator's command it is.
    const HandOut begun = withConnection(
        [&](Connection& connection) -> HandOut {
            const auto turn = writeTurn(connection);
            Transaction transaction(connection);
            HandOut handOut;
            {
                Query unfinished(connection,
                                 "SELECT g.ono, g.title, g.message, g.coins, s.value FROM settings s"
                                 " JOIN gifts g ON g.ono = CAST(substr(s.value, 1, instr(s.value, ' ') - 1) AS INTEGER)"
                                 " WHERE s.name = 'gift_to_all'");
                if (unfinished.step()) {
                    const Gift earlier = giftAt(unfinished);
                    int64_t recorded = 0;
                    if (!readHandOut(unfinished.text(4), &recorded, &handOut.done, &handOut.last)) {
                        throw DatabaseError("sqlite: the hand-out of gift " + std::to_string(earlier.number) +
                                            " is recorded as \"" + unfinished.text(4) + "\"");
                    }
                    if (earlier.title != gift.title || earlier.message != gift.message || earlier.coins != gift.coins) {
                        throw DatabaseError(
                            "sqlite: gift " + std::to_string(earlier.number) + " (\"" + earlier.title + "\", \"" +
                            earlier.message + "\", " + std::to_string(earlier.coins) +
                            " coins) for every user is not handed out whole: it reached user " +
                            std::to_string(handOut.done) + " of " + std::to_string(handOut.last) +
                            ". Give it again with the same --title, --message and --coins, which goes on "
                            "where it stood, or end it where it stands with: sqlite3 " +
                            _path +
                            " \"DELETE FROM settings WHERE name = 'gift_to_all'\" (the users who have it keep it)");
                    }
                    handOut.ono = earlier.number;
                    return handOut;
                }
            }
            {
                Query last(connection, "SELECT max(uno) FROM users");
                if (last.step()) handOut.last = last.integer(0);
            }
            if (handOut.last == 0) return handOut;
            handOut.ono = insertGift(connection, gift);
            recordHandOut(connection, handOut.ono, 0, handOut.last);
            transaction.commit();
            return handOut;
        },
        false);
    if (begun.ono == 0) return 0;
    // In batches that each commit, the last user given the gift recorded with
    // them: other writers (the server's players) wait for one batch at most,
    // and a hand-out cut short goes on from there when given again. Each
    // batch starts where the record stands, so that two commands handing out
    // the same gift at once each take the next batch in turn.
    for (bool first = true;; first = false) {
        if (!first) std::this_thread::sleep_for(kGiftBatchPause);
        const bool more = withConnection(
            [&](Connection& connection) -> bool {
                const auto turn = writeTurn(connection);
                Transaction transaction(connection);
                int64_t done = 0;
                int64_t last = 0;
                {
                    Query stand(connection, "SELECT value FROM settings WHERE name = 'gift_to_all'");
                    if (!stand.step()) return false;
                    int64_t ono = 0;
                    // Handed out whole (by another command), and another begun.
                    if (!readHandOut(stand.text(0), &ono, &done, &last) || ono != begun.ono) return false;
                }
                int64_t end = last;
                {
                    Query batchEnd(connection,
                                   "SELECT uno FROM users WHERE uno > ? AND uno <= ? ORDER BY uno LIMIT 1 OFFSET ?");
                    batchEnd.bind(done).bind(last).bind(kGiftBatchUsers - 1);
                    if (batchEnd.step()) end = batchEnd.integer(0);
                }
                {
                    Query batch(connection,
                                "INSERT INTO user_gifts(uno, ono) SELECT uno, ? FROM users WHERE uno > ? AND uno <= ?");
                    batch.bind(begun.ono).bind(done).bind(end).step();
                }
                recordHandOut(connection, begun.ono, end, last);
                transaction.commit();
                return end < last;
            },
            false);
        if (!more) break;
    }
    // The record gone before the last step (or another gift's in its place)
    // means another command handed the gift out whole, or the hand-out was
    // ended where it stood by removing the record: then users registered
    // when it began lack it.
    struct Outcome {
        int64_t handed = 0;
        int64_t registered = 0;
    };
    const Outcome outcome = withConnection(
        [&](Connection& connection) {
            Query counts(connection,
                         "SELECT (SELECT count(*) FROM user_gifts WHERE ono = ?),"
                         " (SELECT count(*) FROM users WHERE uno <= ?)");
            counts.bind(begun.ono).bind(begun.last);
            Outcome counted;
            if (counts.step()) {
                counted.handed = counts.integer(0);
                counted.registered = counts.integer(1);
            }
            return counted;
        },
        true);
    if (outcome.handed < outcome.registered) {
        throw DatabaseError("sqlite: gift " + std::to_string(begun.ono) + " (\"" + gift.title + "\", \"" +
                            gift.message + "\", " + std::to_string(gift.coins) +
                            " coins) for every user was ended short: " + std::to_string(outcome.handed) + " of the " +
                            std::to_string(outcome.registered) +
                            " users registered when it began have it, and the others will not get it. Its record in " +
                            _path +
                            " was removed while it went out, as DELETE FROM settings WHERE name = 'gift_to_all' "
                            "does. The same command given again makes a new gift, for every user: those who have "
                            "this one get it twice");
    }
    return outcome.handed;
}

void SqliteDatabase::recordHandOut(Connection& connection, int64_t ono, int64_t done, int64_t last) {
    if (done >= last) {
        Query finished(connection, "DELETE FROM settings WHERE name = 'gift_to_all'");
        finished.step();
        return;
    }
    Query record(connection,
                 "INSERT INTO settings(name, value) VALUES('gift_to_all', ?)"
                 " ON CONFLICT(name) DO UPDATE SET value = excluded.value");
    record.bind(std::to_string(ono) + " " + std::to_string(done) + " " + std::to_string(last)).step();
}

bool SqliteDatabase::isMaintenance() {
    return withConnection(
        [&](Connection& connection) {
            Query query(connection, "SELECT value FROM settings WHERE name = 'maintenance'");
            return query.step() && query.text(0) == "on";
        },
        true);
}

void SqliteDatabase::setMaintenance(bool on) {
    withConnection(
        [&](Connection& connection) {
            const auto turn = writeTurn(connection);
            Query upsert(connection,
                         "INSERT INTO settings(name, value) VALUES('maintenance', ?)"
                         " ON CONFLICT(name) DO UPDATE SET value = excluded.value");
            upsert.bind(std::string(on ? "on" : "off")).step();
        },
        true);
}

std::unique_lock<std::timed_mutex> SqliteDatabase::writeTurn(const Connection& connection) {
    std::unique_lock<std::timed_mutex> turn(_writeMutex, connection.deadline());
    if (!turn.owns_lock()) {
        throw DatabaseUnavailable("sqlite: " + _path + ": the server's other writes kept it waiting past its deadline");
    }
    return turn;
}

std::string SqliteDatabase::describe() const {
    return "SQLite database " + _path;
}

}  // namespace velloria
