#pragma once

#include "ConnectionPool.h"
#include "Database.h"

#include <chrono>
#include <memory>
#include <mutex>
#include <string>

namespace velloria {

// The server's state in one SQLite file, in write-ahead-log mode with a full sync
// at every commit. Writers of this process take turns on a lock; writers of
// other processes (the operator's commands) wait for the file lock. Each wait,
// for a connection of the pool, for this process's turn or for another
// process's lock, ends at the request's deadline (DatabaseDeadline) with
// DatabaseUnavailable.
//
// A connection is kept only while it can write: one whose files opened only
// for reading is closed and made again, and one that meets an error saying its
// hold on the files is broken closes every connection with it (they share the
// file's shared memory), the work running again on a new one when it is safe
// to repeat. While no connection that can write can be made, operations throw
// DatabaseUnavailable. The connections open their files in descriptors kept
// aside for them (Descriptors), so that newcomers to the network taking every
// other descriptor cannot leave a new connection without one; the folder
// too, which a new connection syncs before its first commit, so that the
// name of a write-ahead log it made outlives a power cut.
class SqliteDatabase : public Database {
  public:
    // Opens the file, creating it and its tables when missing; throws DatabaseError.
    explicit SqliteDatabase(const std::string& path, size_t connections = 8);
    ~SqliteDatabase() override;

    int64_t registerUser(const std::string& uuid) override;
    std::optional<int64_t> findUser(const std::string& uuid) override;
    bool userExists(int64_t uno) override;
    std::optional<Gift> oldestPendingGift(int64_t uno) override;
    bool receiveGift(int64_t uno, int64_t giftNumber) override;
    bool isGiftReceived(int64_t uno, int64_t giftNumber) override;
    std::optional<Gift> oldestPendingGiftOf(int64_t uno, const std::string& uuid) override;
    bool receiveGiftOf(int64_t uno, const std::string& uuid, int64_t giftNumber) override;
    int64_t addGift(const NewGift& gift) override;
    bool isMaintenance() override;
    void setMaintenance(bool on) override;
    std::string describe() const override;
    // None: its connections open their files in descriptors kept aside.
    size_t descriptorsToOpen() const override { return 0; }

    class Connection;
    class Descriptors;

  private:
    using Clock = std::chrono::steady_clock;

    // A connection that can write, for the pool: made twice at most, its
    // waits for other processes' locks ending at `deadline`.
    std::unique_ptr<Connection> connect(Clock::time_point deadline);
    // This process's turn to write, for work on `connection`: throws
    // DatabaseUnavailable when the other writers keep it past the
    // connection's deadline.
    std::unique_lock<std::timed_mutex> writeTurn(const Connection& connection);
    // A gift for every user registered when it began, handed out in batches
    // that each commit, with how far it stands (settings: gift_to_all), so
    // that the server's writers wait for one batch at most, not for the whole.
    int64_t addGiftToAll(const NewGift& gift);
    // Makes the gift; its number.
    static int64_t insertGift(Connection& connection, const NewGift& gift);
    // Records how far the hand-out of gift `ono` stands, or that it is done.
    static void recordHandOut(Connection& connection, int64_t ono, int64_t done, int64_t last);
    // Runs work on a pooled connection (see the class comment); only work
    // that is safe to repeat is `repeatable`.
    template <class Work>
    auto withConnection(Work work, bool repeatable);

    std::string _path;
    std::timed_mutex _writeMutex;
    // What the connections open their files in, and close them through:
    // before them, so that it outlives them.
    std::unique_ptr<Descriptors> _descriptors;
    std::unique_ptr<ConnectionPool<Connection>> _pool;
};

}  // namespace velloria
