#pragma once

#include <cstddef>
#include <functional>
#include <shared_mutex>
#include <vector>

namespace velloria {

// The descriptors one database connection may need: a socket, or SQLite's
// file, write-ahead log and shared memory, with one to spare. The connection
// budget keeps this many aside for each worker thread, and the database's
// pool for each connection it may make.
constexpr size_t kDescriptorsPerDatabaseConnection = 4;

// Descriptors kept aside for a database's connections, as placeholders
// (/dev/null) that the system cannot give to anything else. A connection is
// made, and closed, with the process's accept lock held alone and its
// placeholders given up for that moment: what it opens takes their
// descriptors, and what it closes becomes placeholders again, with no accept
// of a newcomer taking them in between. So a database connection finds its
// descriptors however many the network has taken.
class DescriptorReserve {
  public:
    // What one connection holds of the reserve: the descriptors its files or
    // socket took in place of placeholders. A share holds
    // kDescriptorsPerDatabaseConnection, placeholders and taken together,
    // while the system lets the placeholders be opened again.
    class Share {
      public:
        Share() = default;
        Share(const Share&) = delete;
        Share& operator=(const Share&) = delete;

      private:
        friend class DescriptorReserve;
        std::vector<int> _taken;
    };

    // The lock under which every accept of a newcomer runs (shared) in this
    // process, whatever server it is for; what frees a descriptor to open
    // something else in its place holds it alone.
    static std::shared_mutex& acceptLock();

    // Opens kDescriptorsPerDatabaseConnection placeholders for each of
    // `connections`, as many as the system gives.
    explicit DescriptorReserve(size_t connections);
    ~DescriptorReserve();
    DescriptorReserve(const DescriptorReserve&) = delete;
    DescriptorReserve& operator=(const DescriptorReserve&) = delete;

    // Runs `step`, which opens what a connection needs, with the accept lock
    // held alone and the share's placeholders closed; then keeps what the
    // step left free of their descriptors (and of those the share took
    // before) aside again. Keep the step short and local: no accept of the
    // process runs meanwhile. What the step throws is thrown on.
    void open(Share& share, const std::function<void()>& step);
    // Runs `close`, which closes a connection's files or socket, with the
    // accept lock held alone, and opens placeholders again in place of the
    // descriptors that the share had taken and are free now.
    void close(Share& share, const std::function<void()>& close);

  private:
    // Under the lock held alone: placeholders opened again, at most `count`.
    void reopen(size_t count);
    // Under the lock held alone: what the share took of `candidates` (the
    // descriptors its step may have opened) is its own now, and the rest are
    // placeholders again.
    void settle(Share& share, const std::vector<int>& candidates);

    std::vector<int> _placeholders;
};

}  // namespace velloria
