#pragma once

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace velloria {

// Database connections shared by the server's worker threads: at most `limit`
// exist, made on demand; a thread that finds none free waits for one. A
// connection that met an error the back end cannot recover from is discarded
// instead of returned, and a new one is made when needed. When the database
// server went away, every idle connection is dead too: dropIdle() ends them.
template <class Connection>
class ConnectionPool {
  public:
    using Factory = std::function<std::unique_ptr<Connection>()>;

    class Lease {
      public:
        Lease(ConnectionPool* pool, std::unique_ptr<Connection> connection, bool made)
            : _pool(pool), _connection(std::move(connection)), _made(made) {}
        Lease(Lease&& other) noexcept
            : _pool(std::exchange(other._pool, nullptr)),
              _connection(std::move(other._connection)),
              _made(other._made) {}
        Lease(const Lease&) = delete;
        Lease& operator=(const Lease&) = delete;
        ~Lease() {
            if (_pool) _pool->giveBack(std::move(_connection));
        }

        Connection* operator->() const { return _connection.get(); }
        Connection& operator*() const { return *_connection; }
        // The connection is not handed out again.
        void discard() { _connection.reset(); }
        // Whether the connection was made for this lease rather than taken idle.
        bool made() const { return _made; }

      private:
        ConnectionPool* _pool;
        std::unique_ptr<Connection> _connection;
        bool _made;
    };

    ConnectionPool(Factory factory, size_t limit) : _factory(std::move(factory)), _limit(limit < 1 ? 1 : limit) {}
    ConnectionPool(const ConnectionPool&) = delete;
    ConnectionPool& operator=(const ConnectionPool&) = delete;

    // Throws what the factory throws when a new connection cannot be made.
    Lease acquire() {
        std::unique_lock<std::mutex> lock(_mutex);
        _available.wait(lock, [this] { return !_idle.empty() || _open < _limit; });
        if (!_idle.empty()) {
            std::unique_ptr<Connection> connection = std::move(_idle.back());
            _idle.pop_back();
            return Lease(this, std::move(connection), false);
        }
        ++_open;
        lock.unlock();
        try {
            return Lease(this, _factory(), true);
        } catch (...) {
            giveBack(nullptr);
            throw;
        }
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

  private:
    void giveBack(std::unique_ptr<Connection> connection) {
        {
            std::lock_guard<std::mutex> lock(_mutex);
            if (connection) {
                _idle.push_back(std::move(connection));
            } else {
                --_open;
            }
        }
        _available.notify_one();
    }

    Factory _factory;
    size_t _limit;
    std::mutex _mutex;
    std::condition_variable _available;
    std::vector<std::unique_ptr<Connection>> _idle;
    size_t _open = 0;
};

}  // namespace velloria
