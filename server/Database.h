#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace velloria {

// A failure of the database itself (connection lost, disk full, a constraint the
// caller did not expect). The request that met it gets a server error and
// changes nothing.
class DatabaseError : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// No sound connection to the database can be made now (the database server is
// down, the files cannot be opened, or they open only for reading): the
// request may succeed later, and gets 503.
class DatabaseUnavailable : public DatabaseError {
  public:
    using DatabaseError::DatabaseError;
};

// How long a request waits for the database: for a connection, for the
// write lock, for the database's answer, all together.
constexpr std::chrono::seconds kDatabaseWait{5};

// The time by which the database work of the request this thread answers
// must be done, while one lives (the server makes one for each request that
// needs the database): past it, what still waits for a connection, for the
// write lock or for the database's answer gives up with DatabaseUnavailable,
// and what it asked of the database is ended there (a PostgreSQL statement
// still running is cancelled before its connection serves again). Outside
// one (the operator's commands, a server starting) the waits for a
// connection of the pool and for SQLite's lock end kDatabaseWait after the
// operation began, both together; the PostgreSQL database's answers are
// waited for as long as they take (a gift for every player may take long,
// and a start that makes the tables waits for the locks that takes as long
// as they are held), but for a start's first look at the tables, which a
// database that answers at all answers at once (kDatabaseWait at most); and
// a new PostgreSQL connection is waited for as long as libpq tries (its
// connect_timeout for each host of the address).
class DatabaseDeadline {
  public:
    using Clock = std::chrono::steady_clock;

    explicit DatabaseDeadline(Clock::time_point at) : _outer(tCurrent) { tCurrent = at; }
    ~DatabaseDeadline() { tCurrent = _outer; }
    DatabaseDeadline(const DatabaseDeadline&) = delete;
    DatabaseDeadline& operator=(const DatabaseDeadline&) = delete;

    // This thread's deadline, when one lives.
    static std::optional<Clock::time_point> current() { return tCurrent; }
    // When this thread's waits for a connection or a lock, begun now, end.
    static Clock::time_point forWaits() { return tCurrent.value_or(Clock::now() + kDatabaseWait); }
    // When this thread stops waiting for the database's answers (the latest
    // time there is, outside a deadline).
    static Clock::time_point forAnswers() { return tCurrent.value_or(Clock::time_point::max()); }

  private:
    static inline thread_local std::optional<Clock::time_point> tCurrent;
    std::optional<Clock::time_point> _outer;
};

// Numbers the game reads into a 32-bit int: users and gifts stay within 1..kMaxNumber.
constexpr int64_t kMaxNumber = 2147483647;

struct Gift {
    int64_t number = 0;
    std::string title;
    std::string message;
    int64_t coins = 0;
};

// What the operator hands out: to one user, or to every user registered now.
struct NewGift {
    std::string title;
    std::string message;
    int64_t coins = 0;
    int64_t user = 0;  // 0: every registered user
};

// The server's state: registered installations, the gifts handed out to them and
// which of those have been received, and the maintenance switch. Every operation
// is one transaction, safe to call from many threads and from several processes
// sharing the database; an operation that returned has reached the disk (or the
// database server) and survives the process being killed.
class Database {
  public:
    virtual ~Database() = default;

    // The user number of the installation with this UUID, made the first time it
    // registers; the same UUID always gets the same number, even when several
    // registrations of it race. The UUID is stored as given (callers normalise it).
    virtual int64_t registerUser(const std::string& uuid) = 0;
    // The user number of a registered UUID, without registering it.
    virtual std::optional<int64_t> findUser(const std::string& uuid) = 0;
    virtual bool userExists(int64_t uno) = 0;

    // The user's oldest gift that is not received yet.
    virtual std::optional<Gift> oldestPendingGift(int64_t uno) = 0;
    // Marks the gift received for that user; false when it was received already or
    // was never handed to that user.
    virtual bool receiveGift(int64_t uno, int64_t giftNumber) = 0;
    virtual bool isGiftReceived(int64_t uno, int64_t giftNumber) = 0;
    // The same two for an installation: only when `uuid` is the one that
    // registered the user. The oldest pending gift, nothing for another UUID.
    virtual std::optional<Gift> oldestPendingGiftOf(int64_t uno, const std::string& uuid) = 0;
    // Marks the gift received; true also when it was received already, false
    // (changing nothing) when the gift was never handed to that user or the UUID
    // did not register the user.
    virtual bool receiveGiftOf(int64_t uno, const std::string& uuid, int64_t giftNumber) = 0;
    // Hands a gift out; the number of users who got it. A gift for a user that does
    // not exist, or for all users when there are none, is not made and gives 0.
    // A gift for all users may be handed out in steps that each commit: cut
    // short (the process killed, say), it is taken up where it stood when the
    // same gift is given again, so that nobody gets it twice and nobody is
    // missed; another gift for all users is refused until then. Ended where it
    // stood instead (its record removed while it goes out), it throws
    // DatabaseError, saying so and how many users got it.
    virtual int64_t addGift(const NewGift& gift) = 0;

    virtual bool isMaintenance() = 0;
    virtual void setMaintenance(bool on) = 0;

    // A short description for the log, with no password in it.
    virtual std::string describe() const = 0;
    // How many descriptors its connections may open beyond those it keeps
    // aside already (SQLite keeps every one it may need; PostgreSQL keeps
    // none, and counts a socket for each connection and each attempt it may
    // make and for its cancels, whatever it holds now): the server keeps
    // that many out of its clients' connection budget.
    virtual size_t descriptorsToOpen() const = 0;
};

}  // namespace velloria
