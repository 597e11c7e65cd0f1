#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

namespace velloria {

// Database connections shared by the server's worker threads: at most `limit`
// exist, made on demand; a thread that finds none free waits for one, until
// its deadline. A
// connection that met an error the back end cannot recover from is discarded
// instead of returned, and a new one is made when needed. When the database
// server went away, every idle connection is dead too: dropIdle() ends them.
// When one connection's files went bad in a way the others share (SQLite's
// shared memory), dropAll() ends them all.
template <class Connection>
class ConnectionPool {
  public:
    using Clock = std::chrono::steady_clock;
    // Makes a connection, by the deadline given (the one acquire() was given).
    using Factory = std::function<std::unique_ptr<Connection>(Clock::time_point deadline)>;

    class Lease {
      public:
        Lease(ConnectionPool* pool, std::unique_ptr<Connection> connection, bool made, uint64_t generation)
            : _pool(pool), _connection(std::move(connection)), _made(made), _generation(generation) {}
        Lease(Lease&& other) noexcept
            : _pool(std::exchange(other._pool, nullptr)),
              _connection(std::move(other._connection)),
              _made(other._made),
              _generation(other._generation) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() {
            if (_pool) _pool->giveBack(std::move(_connection), _generation);
        }

        Connection* operator->() const { return _connection.get(); }
        Connection& operator*() const { return *_connection; }
        // The connection is closed now and not handed out again.
        void discard() { _connection.reset(); }
        // The connection, which the pool no longer counts once the lease
        // ends: the caller closes it, or has the pool adopt() it.
        std::unique_ptr<Connection> release() { return std::move(_connection); }
        // Whether the connection was made for this lease rather than taken idle.
        bool made() const { return _made; }

      private:
        ConnectionPool* _pool;
        std::unique_ptr<Connection> _connection;
        bool _made;
        uint64_t _generation;
    };

    ConnectionPool(Factory factory, size_t limit)
        : _limit(limit < 1 ? 1 : limit), _factory(std::move(factory)) {}
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // A connection, idle or made now; nothing when none came free by
    // `deadline`. Throws what the factory throws when a new connection cannot
    // be made. No connection is made while one ended by dropAll() is still
    // leased: the new one opens the files afresh only once the old ones are
    // closed.
    std::optional<Lease> acquire(Clock::time_point deadline) {
        std::unique_lock<std::mutex> lock(_mutex);
        if (!_available.wait_until(lock, deadline,
                                   [this] { return !_idle.empty() || (_open < _limit && _stale == 0); })) {
            return std::nullopt;
        }
        if (!_idle.empty()) {
            std::unique_ptr<Connection> connection = std::move(_idle.back());
            _idle.pop_back();
            return Lease(this, std::move(connection), false, _generation);
        }
        ++_open;
        const uint64_t generation = _generation;
        lock.unlock();
        try {
            return Lease(this, _factory(deadline), true, generation);
        } catch (...) {
            giveBack(nullptr, generation);
            throw;
        }
    }

    // Takes in a connection made for nobody in particular (one whose request
    // stopped waiting for it), as an idle one, while the pool has room for
    // it; whether it did. The caller closes one it did not take.
    bool adopt(std::unique_ptr<Connection>& connection) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (_open >= _limit || _stale > 0) return false;
            ++_open;
            _idle.push_back(std::move(connection));
        }
        _available.notify_one();
        return true;
    }

    // Ends every idle connection; the next ones are made anew.
    void dropIdle() {
        std::vector<std::unique_ptr<Connection>> dropped;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            dropped.swap(_idle);
            _open -= dropped.size();
        }
        _available.notify_all();
    }

    // Ends every connection: the idle ones now, the leased ones as they come
    // back. The next ones are made anew once all of these are closed.
    void dropAll() {
        std::vector<std::unique_ptr<Connection>> dropped;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            dropped.swap(_idle);
            _open -= dropped.size();
            _stale = _open;
            ++_generation;
        }
        dropped.clear();
        _available.notify_all();
    }

  private:
    void giveBack(std::unique_ptr<Connection> connection, uint64_t generation) {
        std::unique_ptr<Connection> closing;
        bool lastStale = false;
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (generation != _generation) {
                closing = std::move(connection);
                --_open;
                lastStale = --_stale == 0;
            } else if (connection) {
                _idle.push_back(std::move(connection));
            } else {
                --_open;
            }
        }
        // Closed outside the pool's lock: closing may wait (for the accept
        // lock, say).
        closing.reset();
        if (lastStale) {
            _available.notify_all();
        } else {
            _available.notify_one();
        }
    }

    const size_t _limit;
    Factory _factory;
    std::mutex _mutex;
    std::condition_variable _available;
    std::vector<std::unique_ptr<Connection>> _idle;
    // Connections made, idle or leased, or being made.
    size_t _open = 0;
    // Of those, the ones dropAll() ended that are still leased.
    size_t _stale = 0;
    uint64_t _generation = 0;
};

}  // namespace velloria
