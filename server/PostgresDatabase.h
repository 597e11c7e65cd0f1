#pragma once

#include "ConnectionPool.h"
#include "Database.h"
#include "PostgresConnection.h"
#include "PostgresSettler.h"

#include <memory>
#include <string>

namespace velloria {

// The server's state in a PostgreSQL database, shared by any number of server
// processes (behind a load balancer, for instance). Every operation is one
// transaction; registrations of one UUID that race meet at the UUID's unique
// key and all get the one number that was made. A connection is made as
// libpq makes it, on a thread of its own (PostgresConnector): while none can
// be made (the database server is down or out of reach, the process has no
// descriptor left), the requests that need one get DatabaseUnavailable, and
// those after succeed. Every wait, for a connection of the pool, for a new
// one or for the database's answer, ends at the request's deadline
// (DatabaseDeadline). A statement whose answer did not come by then is
// cancelled on the database, and its connection readied again before it
// serves another request (PostgresSettler): so the backends the server holds
// on the database server stay within its connections and the attempts (or
// connections whose backends stopped answering) that may outlive their
// request, however long the database makes statements wait.
class PostgresDatabase : public Database {
  public:
    // Connects with a libpq connection URI ("postgresql://user@host/db") and makes
    // the tables when missing; throws DatabaseError. At most `connections`
    // connections are open at once.
    explicit PostgresDatabase(const std::string& uri, size_t connections = 16);
    ~PostgresDatabase() override;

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
    // A socket for each connection it may make; for each attempt that may
    // still go on after its request stopped waiting, or connection given up
    // on that no longer counts among those (as many together); and for each
    // cancel request the settler may have on its way.
    size_t descriptorsToOpen() const override {
        return 2 * _connections + PostgresSettler::kCancelsAtOnce + PostgresSettler::kCancelsHeld;
    }

    // The URI's database, host and user, without its password.
    static std::string describeUri(const std::string& uri);

  private:
    // Runs work on a pooled connection. When one taken from the pool has broken
    // underneath (the database server restarted, say), the idle ones are dropped
    // with it and the work runs again, until it runs on a connection made for
    // it (only work that is safe to repeat). When no connection can be made,
    // or one made for the work breaks too, it throws DatabaseUnavailable.
    template <class Work>
    auto withConnection(Work work, bool repeatable);
    // The one place that decides, by its state, what becomes of a connection
    // once its work is done: back to the idle ones, to the settler to end
    // what the work left running on the database, or closed.
    void giveBack(ConnectionPool<PostgresConnection>::Lease lease);

    std::string _description;
    size_t _connections;
    std::shared_ptr<PostgresConnector> _connector;
    std::unique_ptr<ConnectionPool<PostgresConnection>> _pool;
    std::unique_ptr<PostgresSettler> _settler;
};

}  // namespace velloria
